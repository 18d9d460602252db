#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/signing/verified_file.h"
#include "engine/operations/tests/extraction_fixture.h"
#include "packages/formats/packed_file.h"
#include "settings/error_texts/error_texts.h"
#include "packages/files/package_md5.h"
#include "platform/windows.h"
#include "tests/support/hard_kill.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class ExtractFile : public testing::ExtractionRun<> {
 protected:
  std::int32_t Extract(const std::wstring& group, const std::wstring& source) {
    return process().AcsExtractFile(group, source, source);
  }
  const std::vector<repository::TransactionEntry>& Staged() { return state().mTransaction.entries(); }
  std::size_t Count(const std::wstring& text) { return Logged(platform::to_utf8(text)); }
};

TEST_F(ExtractFile, TheScriptStagesAndCommitsEveryFileOfThePart) {
  ASSERT_NO_FATAL_FAILURE(Build());
  state().operation = 2;
  files::create_directories(testing::kProgramFolder);
  write_host(machine().host_c("Program Files/Dorad Software/Dorad/data/data.bin.sum"), "[PermaPatch]\r\n");
  ASSERT_EQ(RunInstallScript(), 0u);
  for (const testing::ReleaseFile& f : files_) {
    EXPECT_EQ(files::get_file_content(Destination(f)), f.bytes) << f.name;
  }
  EXPECT_FALSE(files::file_exists(Destination(files_[2]) + L".sum")) << "an extracted file's sum file goes";
  EXPECT_FALSE(files::file_exists(std::wstring(testing::kProgramFolder) + L"\\extra.txt")) << "no group lists it";
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_EQ(ini().edition, -1);
}

TEST_F(ExtractFile, LookupFailuresAnswerFileNotFoundAndStageNothing) {
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 2) << "no package engine and no definitions";
  EXPECT_EQ(Count(L"AcsExtractFile: PkgEngine and/or ProductInfo object is not valid."), 1u);
  ASSERT_NO_FATAL_FAILURE(Build());
  const struct {
    const wchar_t* group;
    const wchar_t* source;
    const wchar_t* error;
  } cases[] = {
      {L"Nowhere", L"%ROPATH%\\readme.txt", L"AcsExtractFile: Group 'Nowhere' does not have any part."},
      {L"Lost", L"%ROPATH%\\lost.dat", L"AcsExtractFile: Package 'gone' was not found in mPkgEngine object."},
      {L"Main", L"%ROPATH%\\missing.txt",
       L"AcsExtractFile: File '%ROPATH%\\missing.txt' was not found in package 'core'."},
      // In the package but in no group's list: there is no digest to check it against.
      {L"Main", L"%ROPATH%\\extra.txt", L"Unable to find file '%ROPATH%\\extra.txt' in group 'Main'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.error));
    EXPECT_EQ(Extract(c.group, c.source), 2);
    EXPECT_EQ(Count(c.error), 1u);
  }
  EXPECT_TRUE(Staged().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ExtractFile, StagesTheFileAndTheSumFilesDeletionBesideTheDestination) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const std::wstring target = Destination(files_[0]);
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\bin\\tool.exe"), 0);
  ASSERT_EQ(Staged().size(), 2u);
  EXPECT_EQ(Staged()[0].destination, target);
  EXPECT_EQ(files::get_parent_directory(Staged()[0].source), files::get_parent_directory(target));
  EXPECT_EQ(files::get_file_content(Staged()[0].source), files_[0].bytes) << "decoded from its transformed form";
  EXPECT_EQ(Staged()[0].type, repository::Autodetect);
  EXPECT_EQ(Staged()[1].source, target + L".sum");
  EXPECT_EQ(Staged()[1].destination, L"");
  EXPECT_FALSE(files::file_exists(target)) << "the installed file is not touched before the commit";
}

TEST_F(ExtractFile, AnExtractTypeOutsideTheKnownOnesIsStagedAsAutodetect) {
  ASSERT_NO_FATAL_FAILURE(Build("", "PostUpdate"));
  auto& files = process().group_definitions()->partGroups[L"program"][L"Main"].files;
  files[L"%ROPATH%\\readme.txt"].extractType = 9;
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0);
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\data\\data.bin"), 0);
  ASSERT_EQ(Staged().size(), 4u);
  EXPECT_EQ(Staged()[0].type, repository::Autodetect);
  EXPECT_EQ(Staged()[2].type, repository::OnReboot);
}

TEST_F(ExtractFile, SkipsWhatIsAlreadyThereUnlessItIsMovingAway) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const std::wstring readme = Destination(files_[1]);
  files::set_file_content(readme, files_[1].bytes.data(), files_[1].bytes.size(), files::content_create_always);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0);
  EXPECT_TRUE(Staged().empty());
  EXPECT_EQ(Count(L"AcsExtractFile: File '" + readme + L"' was not extracted (already present)."), 1u);

  // Staged to move elsewhere: extracted again although it matches.
  state().mTransaction.AddFile(readme, readme + L".old", repository::Automatic, log::level::debug, false);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0);
  EXPECT_EQ(Staged().size(), 3u);

  // A pending file with the expected content brings it: skipped even though the destination differs.
  const std::wstring data = Destination(files_[2]);
  const std::wstring pending = data + L".pending";
  files::set_file_content(data, "old", 3, files::content_create_always);
  files::set_file_content(pending, files_[2].bytes.data(), files_[2].bytes.size(), files::content_create_always);
  state().mTransaction.AddFile(pending, data, repository::Automatic, log::level::debug, false);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\data\\data.bin"), 0);
  EXPECT_EQ(Staged().size(), 4u);
  EXPECT_EQ(Count(L"AcsExtractFile: File '" + data + L"' was not extracted (already moved)."), 1u);

  // One with other content does not.
  files::set_file_content(pending, "other", 5, files::content_create_always);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\data\\data.bin"), 0);
  EXPECT_EQ(Staged().size(), 6u);
  EXPECT_EQ(Staged()[4].destination, data);
}

// A permanent patch of the destination is kept only while its part does not change in the run.
TEST_F(ExtractFile, AValidSumFileKeepsThePatchedFileWhileThePartStays) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const std::wstring readme = Destination(files_[1]);
  files::set_file_content(readme, "patched", 7, files::content_create_always);
  std::uint8_t md5[16];
  ComputeMd5("patched", 7, md5);
  const std::string sum = "[PermaPatch]\r\nBuild=16\r\nProduct=\r\nMD5=" +
                          testing::HexOf(std::vector<std::uint8_t>(md5, md5 + 16)) + "\r\n";
  files::set_file_content(readme + L".sum", sum.data(), sum.size(), files::content_create_always);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0);
  EXPECT_TRUE(Staged().empty());
  EXPECT_EQ(Count(L"AcsExtractFile: File '" + readme + L"' was not extracted (SUM file present)."), 1u);

  const struct {
    const char* name;
    int start_mode;
    std::uint32_t at_start;
  } changes[] = {{"the part's version changes", 1, 0x0A030000}, {"a self-extracting start", 2, 0x0A030010}};
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    state().mTransaction = repository::FileTransaction();
    state().start_mode = c.start_mode;
    process().pkg_engine()->GetPart(L"program")->loaded_installed_version = c.at_start;
    EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0);
    ASSERT_EQ(Staged().size(), 2u);
    EXPECT_EQ(Staged()[0].destination, readme);
    EXPECT_EQ(Staged()[1].source, readme + L".sum") << "the sum file goes with the patched file";
    files::delete_file(Staged()[0].source, 1);
  }
}

TEST_F(ExtractFile, ASpecialPackageIsCopiedAndCheckedBySha256) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const std::wstring target = std::wstring(testing::kProgramFolder) + L"\\plain.dat";
  const std::string package = machine().host_c("release/plain-1.vpx").string();
  sign::write_all(package, {1, 2, 3});
  EXPECT_EQ(Extract(L"Plain", L"%ROPATH%\\plain.dat"), 0xA001);
  EXPECT_EQ(Count(L"AcsExtractFile: Incorrect sha256 hash of file '" + target + L"'"), 3u);
  EXPECT_TRUE(Staged().empty());
  EXPECT_TRUE(TemporaryFiles().empty());

  sign::write_all(package, plain_);
  ASSERT_EQ(Extract(L"Plain", L"%ROPATH%\\plain.dat"), 0) << "a destination that does not exist is extracted";
  ASSERT_EQ(Staged().size(), 2u);
  EXPECT_EQ(files::get_file_content(Staged()[0].source), plain_);
  state().mTransaction.Commit();
  EXPECT_EQ(files::get_file_content(target), plain_);

  state().mTransaction = repository::FileTransaction();
  EXPECT_EQ(Extract(L"Plain", L"%ROPATH%\\plain.dat"), 0);
  EXPECT_TRUE(Staged().empty()) << "already present";
}

TEST_F(ExtractFile, ADamagedEntryFailsThreeTimesAndStagesNothing) {
  ASSERT_NO_FATAL_FAILURE(Build("readme.txt"));
  const std::wstring target = Destination(files_[1]);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0xA001);
  EXPECT_EQ(Count(L"AcsExtractFile: Incorrect MD5 hash of file '" + target + L"'"), 3u);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::size_t lines = 0;
    const std::string tail = ". Trying again: " + std::to_string(attempt) + "/3";
    for (const auto& call : log::testing::calls_snapshot()) {
      const std::string text = testing::LineText(call);
      if (text.starts_with("AcsExtractFile: '" + platform::to_utf8(target) + "' file extraction failed with error ") &&
          text.ends_with(tail)) {
        ++lines;
      }
    }
    EXPECT_EQ(lines, 1u) << attempt;
  }
  EXPECT_TRUE(Staged().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_FALSE(files::file_exists(target));
}

TEST_F(ExtractFile, APackageThatCannotBeOpenedEndsWithTheLastAttemptsError) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const wchar_t* package = L"C:\\release\\core-21.vpx";
  const HANDLE held = CreateFileW(package, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_EQ(Count(L"AcsExtractFile: Package 'core' cannot be used, error " + FormatErrorCode(ERROR_SHARING_VIOLATION) +
                  L"."),
            1u);
  EXPECT_TRUE(Staged().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
  // Once checked, the package stays held for the run: nobody opens it alone, nobody writes it.
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0);
  EXPECT_EQ(CreateFileW(package, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\data\\data.bin"), 0);
  EXPECT_EQ(Staged().size(), 4u);
}

TEST_F(ExtractFile, APackageSwappedAfterItsCheckIsNeitherReplacedNorExtractedFrom) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const std::wstring package = L"C:\\release\\core-21.vpx";
  std::vector<std::uint8_t> other = files::get_file_content(package);
  other[other.size() / 2] ^= 0x20;
  files::set_file_content(L"C:\\release\\other.vpx", other.data(), other.size(), files::content_create_always);
  int swaps = 0;
  root::SetAfterVerifyHookForTests([&](const std::wstring& checked) {
    if (!platform::iequals(checked, package)) return;
    ++swaps;
    EXPECT_FALSE(MoveFileExW(L"C:\\release\\other.vpx", package.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(CreateFileW(package.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
  });
  const std::int32_t first = Extract(L"Main", L"%ROPATH%\\readme.txt");
  const std::int32_t second = Extract(L"Main", L"%ROPATH%\\data\\data.bin");
  root::SetAfterVerifyHookForTests(nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(swaps, 1) << "checked once for all its files";
  ASSERT_EQ(Staged().size(), 4u);
  EXPECT_EQ(files::get_file_content(Staged()[0].source), files_[1].bytes);
  EXPECT_EQ(files::get_file_content(Staged()[2].source), files_[2].bytes);
}

TEST_F(ExtractFile, APackageChangedAfterTheEnginesCheckIsRefusedAsABadPackage) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const std::wstring package = L"C:\\release\\core-21.vpx";
  const std::uint32_t unpacked = UnpackPackageFile(package);
  ASSERT_TRUE(unpacked == 0 || unpacked == kErrorNotPacked) << unpacked;
  std::vector<std::uint8_t> bytes = files::get_file_content(package);
  // A byte well past the directory: the directory still reads, only the signature tells.
  bytes[bytes.size() - 200] ^= 0x01;
  files::set_file_content(package, bytes.data(), bytes.size(), files::content_create_always);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0xA002);
  EXPECT_EQ(Count(L"AcsExtractFile: Package 'core' cannot be used, error " + FormatErrorCode(0xA002) + L"."), 1u);
  EXPECT_EQ(Extract(L"Main", L"%ROPATH%\\data\\data.bin"), 0xA002);
  EXPECT_TRUE(Staged().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
  for (const testing::ReleaseFile& f : files_) EXPECT_FALSE(files::file_exists(Destination(f))) << f.name;
}

TEST_F(ExtractFile, APackageIsMappedOnceForAllItsFilesAndLetGoWhenTheRunEnds) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const wchar_t* package = L"C:\\release\\core-21.vpx";
  PackageInfo& core = *process().pkg_engine()->packages.at(L"core");
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\bin\\tool.exe"), 0);
  const HeldPackageReader* mapped = core.Reader();
  ASSERT_NE(mapped, nullptr) << "the package stays mapped after its first file";
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\readme.txt"), 0);
  ASSERT_EQ(Extract(L"Main", L"%ROPATH%\\data\\data.bin"), 0);
  EXPECT_EQ(core.Reader(), mapped) << "one mapping serves every file";
  ASSERT_EQ(Staged().size(), 6u);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    EXPECT_EQ(files::get_file_content(Staged()[2 * i].source), files_[i].bytes) << files_[i].name;
  }

  // The run over the same mapping, the transformed file decoded in it already; at its end the package is let go.
  state().operation = 2;
  files::create_directories(testing::kProgramFolder);
  ASSERT_EQ(RunInstallScript(), 0u);
  for (const testing::ReleaseFile& f : files_) EXPECT_EQ(files::get_file_content(Destination(f)), f.bytes) << f.name;
  EXPECT_EQ(core.HeldFile(), nullptr);
  EXPECT_EQ(core.Reader(), nullptr);
  const HANDLE alone = CreateFileW(package, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(alone, INVALID_HANDLE_VALUE) << GetLastError();
  if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
}

TEST_F(ExtractFile, ARunKilledBeforeTheCommitLeavesTheInstalledFilesAndTemporariesTheNextRunRemoves) {
  ASSERT_NO_FATAL_FAILURE(Build());
  for (const testing::ReleaseFile& f : files_) files::set_file_content(Destination(f), "old", 3, files::content_create_always);
  const HANDLE staged = CreateEventW(nullptr, TRUE, FALSE, L"plx_extract_staged");
  ASSERT_NE(staged, nullptr);
  plx::testing::install_peer(machine().host_c("peer/extract_peer.exe"), "operations_extract_peer");
  std::wstring command = L"C:\\peer\\extract_peer.exe";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const HANDLE waits[] = {staged, pi.hProcess};
  const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  ASSERT_EQ(woken, WAIT_OBJECT_0) << "the peer ended first with " << code;
  ASSERT_TRUE(plx::testing::kill_hard(pi.hProcess));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(staged);

  for (const testing::ReleaseFile& f : files_) {
    EXPECT_EQ(files::get_file_content(Destination(f)), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << f.name;
  }
  EXPECT_EQ(TemporaryFiles().size(), 3u);
  process().DeleteOldTempFiles(false);
  EXPECT_TRUE(TemporaryFiles().empty());
  for (const testing::ReleaseFile& f : files_) {
    EXPECT_EQ(files::get_file_content(Destination(f)), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << f.name;
  }
}

}  // namespace
}  // namespace plx::mervik
