/*
 * Extracts embedded updates from a package in C:\Sfx to a target folder and checks the files, the
 * return codes and the log lines. Each test builds entries in memory, has them packed and signed,
 * and writes them under a name holding the build of the program part, which must therefore be set
 * before the extraction. Entry names start with %EMUPATH%, which stands for the target folder. The
 * USN cache belongs to the host object and lasts through a test, so a later run can skip files
 * that an earlier one recorded.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/helpers/file_content.h"
#include "base/usn/usn_cache.h"
#include "framework/strings/hex.h"
#include "packages/formats/data_packer.h"
#include "packages/engine/pkg_engine.h"
#include "packages/files/package_md5.h"
#include "packages/formats/packed_file.h"
#include "packages/tests/test_files.h"
#include "script/tests/script_log.h"
#include "script/tests/transaction_files.h"
#include "tests/support/machine_fixture.h"
#include "tools/exefilter/synthetic_pe.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/file_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using repository::testing::Exists;
using repository::testing::Logged;
using repository::testing::Names;
using repository::testing::Read;
using repository::testing::Write;

// Host that knows no parts and stores none, so the engine's versions come only from what the
// fixture sets. Its one real service is the USN cache, which the engine borrows by pointer.
class UsnProcess : public IPkgEngine {
 public:
  bool PkgPackageProgress(const std::wstring&, int) override { return false; }
  void PkgLoadProductInfo(const std::wstring&, const std::vector<std::uint8_t>&) override {}
  bool PkgGetPartNames(std::vector<std::wstring>&) override { return false; }
  bool PkgGetCurrentPartInfo(PartRecord&) override { return false; }
  bool PkgSetCurrentPartInfo(const PartRecord&) override { return false; }
  bool PkgGetLatestPartInfo(PartRecord&) override { return false; }
  bool PkgSetLatestPartInfo(const PartRecord&) override { return false; }
  void PkgGetDefinitionsBaseUrl(std::wstring&, std::wstring&) override {}
  usn::UsnCache* PkgGetUsnCache() override { return &cache; }
  usn::UsnCache cache;
};

PackageEntryData Entry(const std::wstring& name, const std::string& text, std::uint32_t kinds = 0) {
  PackageEntryData entry;
  entry.entry.name = name;
  entry.entry.time = 1700000000;
  entry.entry.kinds = kinds;
  entry.data.assign(text.begin(), text.end());
  // The digest covers the data as passed in. An entry whose data is stored in encoded form needs
  // its digest replaced by that of the decoded file.
  ComputeMd5(entry.data.data(), entry.data.size(), entry.entry.digest.data());
  return entry;
}

class EmbeddedUpdates : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    repository::testing::StartRecording();
    state = std::make_unique<MervikState>();
    engine = std::make_unique<PkgEngine>(*state, &process, nullptr);
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Sfx", nullptr));
    engine->SetSfxDir(L"C:\\Sfx");
    // The low half of the version, 0x123, is the build, which makes emu-123.vpx the package the
    // engine looks for.
    SetProgram(0x0A030123);
  }
  void TearDown() override {
    // The engine was built on a reference to the state, so it has to go first.
    engine.reset();
    state.reset();
    machine_test::TearDown();
  }
  void SetProgram(std::uint32_t version) {
    PartInfo* part = engine->FindOrCreatePart(L"program");
    // Both fields get the same value, so the installed version and the one remembered from loading
    // cannot disagree.
    part->installed.version = part->loaded_installed_version = version;
  }
  // The package as the container carries it: packed and signed.
  static void WritePackage(std::vector<PackageEntryData> entries, const std::wstring& name = L"C:\\Sfx\\emu-123.vpx",
                           bool flip = false) {
    std::vector<std::uint8_t> bytes = test::PackedAndSigned(BuildPackageFile(entries), kPackerLzma);
    // Flipped after signing, so the signature no longer fits the content.
    if (flip) bytes[bytes.size() / 2] ^= 0x01;
    test::WriteFileBytes(name, bytes);
  }
  // Declared before the engine, which keeps its address, and so destroyed after it.
  UsnProcess process;
  std::unique_ptr<MervikState> state;
  std::unique_ptr<PkgEngine> engine;
};

TEST_F(EmbeddedUpdates, FilesLandUnderTheFolderAndAreSkippedWhenUnchanged) {
  const auto image = exetransform::BuildSyntheticPe(0x8664).bytes;
  repo::package_spec::file pe{{}, L"%EMUPATH%\\bin\\tool.exe", kDiffPe, 0};
  PackageEntryData tool = Entry(L"%EMUPATH%\\bin\\tool.exe", "");
  tool.entry.kinds = kDiffPe | kDiffStd;
  tool.data = repo::stored_entry_bytes(pe, image);
  // The entry stores the encoded image but carries the digest of the plain one, so it matches only
  // once the extraction has decoded the data.
  ComputeMd5(image.data(), image.size(), tool.entry.digest.data());
  WritePackage({Entry(L"%EMUPATH%\\a.txt", "alpha"), Entry(L"%EMUPATH%\\sub\\b.txt", "beta"), tool});

  // Nothing has created C:\Emu yet: the extraction makes the folder itself and the subfolders its
  // entries need.
  ASSERT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), 0);
  EXPECT_EQ(Read(L"C:\\Emu\\a.txt"), "alpha");
  EXPECT_EQ(Read(L"C:\\Emu\\sub\\b.txt"), "beta");
  EXPECT_EQ(files::get_file_content(L"C:\\Emu\\bin\\tool.exe"), image);
  EXPECT_EQ(state->mSymbols.ExpandPath(L"%EMUPATH%"), L"C:\\Emu");
  WIN32_FILE_ATTRIBUTE_DATA info{};
  ASSERT_TRUE(GetFileAttributesExW(L"C:\\Emu\\a.txt", GetFileExInfoStandard, &info));
  // A FILETIME counts 100 ns ticks from 1601, split into two halves of 32 bits. The entry's time
  // is in seconds from 1970, which is 11644473600 seconds later, so the file must carry
  // 13344473600 seconds times ten million, or 133444736000000000 ticks.
  const std::uint64_t written = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(written, (1700000000ULL + 11644473600ULL) * 10000000ULL);
  EXPECT_EQ(Logged(L"ExtractEmUpdates: Embeded uUpdates and EmUpdates have been successfully extracted.", log::level::info), 1);

  // The second run finds the files in place: recorded in the USN cache, then skipped by it. (The volume's
  // journal is created by a first query, which fails.)
  Write(L"C:\\warm.txt", "w");
  const HANDLE warm = CreateFileW(L"C:\\warm.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  usn::UsnCache().UpdateFile(L"C:\\warm.txt", warm, L"t", false);
  CloseHandle(warm);
  // Restarted before each run, so that a count of 1 below belongs to that run alone.
  repository::testing::StartRecording();
  ASSERT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), 0);
  EXPECT_EQ(Logged(L"ExtractFileFromPackage(emu-123.vpx): File 'C:\\Emu\\a.txt' was not extracted (already present).",
                   log::level::info),
            1);
  repository::testing::StartRecording();
  ASSERT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), 0);
  EXPECT_EQ(Logged(L"ExtractFileFromPackage(emu-123.vpx): File 'C:\\Emu\\a.txt' was not extracted (USN has not changed).",
                   log::level::info),
            1);
  // The three names are a.txt, sub and bin.
  EXPECT_EQ(Names(L"C:\\Emu").size(), 3u);  // no temporary file left
}

TEST_F(EmbeddedUpdates, APermanentPatchKeepsItsFile) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Emu", nullptr));
  Write(L"C:\\Emu\\a.txt", "patched");
  std::uint8_t md5[16];
  // Taken from the patched file on disk, not from the package's entry: the sum file describes the
  // content to be kept.
  ASSERT_EQ(Md5File(md5, L"C:\\Emu\\a.txt"), 0u);
  const std::string hex = strings::to_narrow_utf8(strings::BytesToHexW(md5, 16, false, {}));
  engine->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, L"acme");
  // All three values agree with the engine: the build is that of 0x0A030123, ACME differs from the
  // engine's "acme" in case only, and the MD5 is that of the patched content.
  Write(L"C:\\Emu\\a.txt.sum", "[PermaPatch]\r\nBuild=0x123\r\nProduct=ACME\r\nMD5=" + hex + "\r\n");
  WritePackage({Entry(L"%EMUPATH%\\a.txt", "alpha")});
  ASSERT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), 0);
  EXPECT_EQ(Read(L"C:\\Emu\\a.txt"), "patched");
  EXPECT_EQ(Logged(L"ExtractFileFromPackage(emu-123.vpx): File 'C:\\Emu\\a.txt' was not extracted (SUM file present).",
                   log::level::info),
            1);
  // Another product's patch does not apply.
  engine->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, L"other");
  // The sum file still lies there with its build and MD5 unchanged, so the product name alone
  // decides that the packaged file now replaces the patched one.
  ASSERT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), 0);
  EXPECT_EQ(Read(L"C:\\Emu\\a.txt"), "alpha");
}

TEST_F(EmbeddedUpdates, BadPackagesLeaveNothingBehind) {
  // No package has been written yet, which gives 2; a null target gives 1. So does the engine
  // below, which has no program part to take a build from.
  EXPECT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), 2);
  EXPECT_EQ(engine->ExtractEmUpdates(nullptr), 1);
  PkgEngine partless(*state, nullptr, nullptr);
  EXPECT_EQ(partless.ExtractEmUpdates(L"C:\\Emu"), 1);

  struct Case {
    const char* what;
    std::vector<PackageEntryData> entries;
    bool flip;
    std::int32_t result;
  };
  const auto image = exetransform::BuildSyntheticPe(0x8664).bytes;
  PackageEntryData damaged = Entry(L"%EMUPATH%\\tool.exe", "");
  damaged.entry.kinds = kDiffPe;
  damaged.data = repo::stored_entry_bytes({{}, L"tool.exe", kDiffPe, 0}, image);
  // Spoils the encoded image before the package is signed. The signature is therefore good and the
  // failure comes from the decoding, which is why this case expects ERROR_INVALID_DATA and not
  // 0xA002.
  std::memset(damaged.data.data(), 0, 64);
  ComputeMd5(image.data(), image.size(), damaged.entry.digest.data());
  // Apart from the flipped byte the packages are validly signed, so it is the entry itself that
  // must be refused. The two cases with x.dll put a good entry first: a single bad name has to
  // fail the package without leaving a.txt behind.
  const Case cases[] = {
      {"flipped byte", {Entry(L"%EMUPATH%\\a.txt", "alpha")}, true, 0xA002},
      {"climbing name", {Entry(L"%EMUPATH%\\a.txt", "alpha"), Entry(L"%EMUPATH%\\..\\x.dll", "x")}, false, 0xA002},
      {"other root", {Entry(L"%EMUPATH%\\a.txt", "alpha"), Entry(L"C:\\x.dll", "x")}, false, 0xA002},
      {"stream", {Entry(L"%EMUPATH%\\a.txt:s", "alpha")}, false, 0xA002},
      {"undecodable image", {damaged}, false, ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePackage(c.entries, L"C:\\Sfx\\emu-123.vpx", c.flip);
    EXPECT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), c.result);
    EXPECT_TRUE(Names(L"C:\\Emu").empty());
    // With the target C:\Emu, %EMUPATH%\..\x.dll leads to C:\x.dll, the same place the "other
    // root" case names outright.
    EXPECT_FALSE(Exists(L"C:\\x.dll"));
  }

  // Direct calls, without a package around them: missing data gives 0xA002 and a missing context
  // gives ERROR_INVALID_PARAMETER.
  ExtractContext context;
  context.mPackageName = L"p.vpx";
  const PackageEntryData entry = Entry(L"%EMUPATH%\\a.txt", "alpha");
  EXPECT_EQ(engine->ExtractFileFromPackage(entry.entry, nullptr, &context), 0xA002);
  std::vector<std::uint8_t> data = entry.data;
  EXPECT_EQ(engine->ExtractFileFromPackage(entry.entry, data.data(), nullptr), ERROR_INVALID_PARAMETER);
  PackageEntryData wrong = entry;
  // The data is intact and one bit of the digest is wrong, so the mismatch alone must stop the
  // file from being written.
  wrong.entry.digest[0] ^= 1;
  EXPECT_EQ(engine->ExtractFileFromPackage(wrong.entry, data.data(), &context), 0xA002);
  EXPECT_TRUE(Names(L"C:\\Emu").empty());
}

TEST_F(EmbeddedUpdates, AnUnknownBuildNamesThePackageWithAllBits) {
  // An unknown version is not cut down to its low half as 0x0A030123 is to 123; the package name
  // carries all eight hex digits.
  SetProgram(kUnknownPackedVersion);
  WritePackage({Entry(L"%EMUPATH%\\a.txt", "alpha")}, L"C:\\Sfx\\emu-ffffffff.vpx");
  ASSERT_EQ(engine->ExtractEmUpdates(L"C:\\Emu"), 0);
  EXPECT_EQ(Read(L"C:\\Emu\\a.txt"), "alpha");
}

}  // namespace
}  // namespace plx::mervik
