// The update-assistant bridge with the test library: loading under the record's signature, the changed latest
// record, the version walk of the checks and the forbidden-version question.
#include "packages/engine/pkg_uat.h"

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/signing/verified_file.h"
#include "packages/descriptions/pkg_product.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/tests/script_log.h"
#include "script/tests/transaction_files.h"
#include "tests/support/machine_fixture.h"
#include "tools/repo/release_builder.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/host_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using repository::testing::Logged;
using repository::testing::Names;
using repository::testing::Read;
using repository::testing::Write;

constexpr wchar_t kFolder[] = L"C:\\Setup";
constexpr wchar_t kFile[] = L"C:\\Setup\\uat-7.vpx";

class UpdateAssistant : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    repository::testing::StartRecording();
    ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
    repo::release_spec spec;
    spec.uat = {L"uat-7.vpx", PLX_TEST_UAT_LIBRARY};
    for (const repo::built_file& file : repo::build_release(spec)) {
      const std::wstring path = std::wstring(kFolder) + L"\\" + file.name;
      files::set_file_content(path, file.bytes.data(), file.bytes.size(), files::content_create_always);
    }
    PkgProduct product;
    ASSERT_EQ(product.Load(L"C:\\Setup\\prod-pgm.vpx"), 0u);
    ASSERT_TRUE(product.uat[0].present);
    ASSERT_EQ(product.uat[0].name, L"uat-7.vpx");
    signature = product.uat[0].signature;
  }
  void Answer(const std::string& answers) { Write(L"C:\\Setup\\uat_answers.txt", answers); }
  // The libraries written beside the file.
  static std::vector<std::wstring> Libraries() {
    std::vector<std::wstring> found;
    for (const std::wstring& name : Names(kFolder)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == L".dll") found.push_back(name);
    }
    return found;
  }
  static PartRecord Record(std::uint32_t version, const std::string& function, const std::wstring& reason = L"") {
    PartRecord record;
    record.type = L"program";
    record.name = L"prg";
    record.version = version;
    record.function = function;
    record.reason = reason;
    return record;
  }
  Signature64 signature{};
  PkgUat uat;
};

TEST_F(UpdateAssistant, TheLibraryIsLoadedFromAFreshCopyOfTheCheckedBytesAndRemovedWithIt) {
  ASSERT_EQ(uat.Load(kFile, signature), 0u) << Read(L"C:\\Setup\\uat_calls.txt");
  ASSERT_TRUE(uat.IsLoaded());
  const std::vector<std::wstring> written = Libraries();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(uat.LibraryPath(), std::wstring(kFolder) + L"\\" + written[0]);
  EXPECT_NE(written[0], L"uat-7.dll");
  EXPECT_EQ(written[0].rfind(L"uat-7-", 0), 0u);

  // A second load frees the first library before anything else: a missing file leaves none bound.
  EXPECT_EQ(uat.Load(L"C:\\Setup\\missing.vpx", signature), 2u);
  EXPECT_FALSE(uat.IsLoaded());
  EXPECT_TRUE(Libraries().empty());
  EXPECT_EQ(Logged(L"Load: 'C:\\Setup\\missing.vpx' file does not exist.", log::level::error), 1);
  std::wstring reason;
  PartRecord latest = Record(3, "");
  EXPECT_FALSE(uat.UpdateLatestPartInfo(L"repo", Record(1, ""), latest, reason));
  EXPECT_FALSE(uat.IsVersionForbidden(L"setup", 1, reason));
}

// Between the copy's read-back and its load nobody writes to it, deletes it or puts another in its place.
TEST_F(UpdateAssistant, TheCopyIsHeldAsItReadBackUntilItIsLoaded) {
  bool ran = false;
  bool changed = false;
  Write(L"C:\\Setup\\other.dll", "another library");
  root::SetAfterVerifyHookForTests([&](const std::wstring& checked) {
    if (checked.size() < 4 || checked.substr(checked.size() - 4) != L".dll" || ran) return;
    ran = true;
    const HANDLE writer = CreateFileW(checked.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    changed = writer != INVALID_HANDLE_VALUE;
    if (changed) CloseHandle(writer);
    changed = MoveFileExW(L"C:\\Setup\\other.dll", checked.c_str(), MOVEFILE_REPLACE_EXISTING) || changed;
    changed = DeleteFileW(checked.c_str()) || changed;
  });
  const std::uint32_t loaded = uat.Load(kFile, signature);
  root::SetAfterVerifyHookForTests(nullptr);
  EXPECT_EQ(loaded, 0u);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(uat.IsLoaded());
}

TEST_F(UpdateAssistant, BytesThatDoNotCarryTheRecordsSignatureAreNeverLoaded) {
  struct Case {
    const char* what;
    bool flip;
    bool other_signature;
    std::uint32_t result;
  };
  for (const Case& c : {Case{"flipped byte", true, false, 0xA002}, Case{"other signature", false, true, 0xA002}}) {
    SCOPED_TRACE(c.what);
    Signature64 expected = signature;
    if (c.other_signature) expected[5] ^= 0x40;
    std::vector<std::uint8_t> bytes = files::get_file_content(kFile);
    if (c.flip) {
      bytes[bytes.size() / 3] ^= 0x01;
      files::set_file_content(L"C:\\Setup\\flipped.vpx", bytes.data(), bytes.size(), files::content_create_always);
    }
    EXPECT_EQ(uat.Load(c.flip ? L"C:\\Setup\\flipped.vpx" : kFile, expected), c.result);
    EXPECT_FALSE(uat.IsLoaded());
    EXPECT_TRUE(Libraries().empty());
  }
  // Signed but not packed: the unpacking refuses it.
  std::vector<std::uint8_t> plain = sign::read_all(PLX_TEST_UAT_LIBRARY);
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(plain, request);
  files::set_file_content(L"C:\\Setup\\plain.vpx", plain.data(), plain.size(), files::content_create_always);
  Signature64 plain_signature{};
  std::copy(plain.end() - 72, plain.end() - 8, plain_signature.begin());
  EXPECT_NE(uat.Load(L"C:\\Setup\\plain.vpx", plain_signature), 0u);
  EXPECT_FALSE(uat.IsLoaded());
  EXPECT_TRUE(Libraries().empty());
}

TEST_F(UpdateAssistant, TheLibraryMayChangeTheLatestRecordAndKeepsItsWholeReason) {
  ASSERT_EQ(uat.Load(kFile, signature), 0u);
  const std::string reason100(100, 'r');
  struct Case {
    std::string answers;
    bool changed;
  };
  for (const Case& c : {Case{"update=0\n", false}, Case{"update=1\nupdate_version=44\nupdate_reason=" + reason100 + "\n", true}}) {
    SCOPED_TRACE(c.answers);
    Answer(c.answers);
    PartRecord latest = Record(0x30, "");
    PartRecord installed = Record(0x21, "");
    std::wstring reason = L"before";
    EXPECT_EQ(uat.UpdateLatestPartInfo(L"repo-7", installed, latest, reason), c.changed);
    EXPECT_EQ(latest.type, L"program");
    EXPECT_EQ(latest.name, L"prg");
    if (c.changed) {
      EXPECT_EQ(latest.version, 0x44u);
      EXPECT_EQ(latest.length, 7u);
      EXPECT_EQ(latest.time, 9u);
      EXPECT_EQ(latest.signature[63], 0xAB);
      EXPECT_EQ(reason, std::wstring(100, L'r'));
    } else {
      EXPECT_EQ(latest.version, 0x30u);
      EXPECT_EQ(latest.signature[63], 0);
      EXPECT_EQ(reason, L"before");
    }
  }
  // The library saw the repository id, the part type and both versions.
  EXPECT_EQ(Read(L"C:\\Setup\\uat_calls.txt"),
            "update repo=repo-7 type=program installed=21 latest=30\nupdate repo=repo-7 type=program installed=21 latest=30\n");

  Answer("forbidden=1\nforbidden_reason=too old\n");
  std::wstring reason;
  EXPECT_TRUE(uat.IsVersionForbidden(L"is_version_forbidden", 0x0A030001, reason));
  EXPECT_EQ(reason, L"too old");
  Answer("forbidden=0\n");
  EXPECT_FALSE(uat.IsVersionForbidden(L"is_version_forbidden", 0x0A030002, reason));
  EXPECT_NE(Read(L"C:\\Setup\\uat_calls.txt").find("forbidden caller=is_version_forbidden version=a030002"),
            std::string::npos);
}

TEST_F(UpdateAssistant, AFailingVersionCheckCutsTheNewerCandidates) {
  ASSERT_EQ(uat.Load(kFile, signature), 0u);
  struct Case {
    const char* what;
    std::string functions[3];  // of versions 1, 2, 3
    std::string answers;
    std::vector<std::uint32_t> kept;  // highest first
    bool stopped;
  };
  const Case cases[] = {
      {"check of 2 fails", {"CheckOne", "CheckTwo", "CheckOne"}, "CheckOne=1\nCheckTwo=0\n", {2, 1}, true},
      {"check of 1 fails", {"CheckTwo", "CheckOne", "CheckOne"}, "CheckOne=1\nCheckTwo=0\n", {1}, true},
      {"no check fails", {"CheckOne", "CheckTwo", "CheckOne"}, "CheckOne=1\nCheckTwo=1\n", {3, 2, 1}, false},
      {"no or unknown checks are passed over", {"", "NoSuchCheck", "CheckTwo"}, "CheckTwo=0\n", {3, 2, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer(c.answers);
    PartCandidates candidates;
    for (std::uint32_t v = 1; v <= 3; ++v) candidates.insert(Record(v, c.functions[v - 1], L"reason " + std::to_wstring(v)));
    EXPECT_EQ(uat.UpdateLatestPartInfoSet(candidates), c.stopped);
    std::vector<std::uint32_t> kept;
    for (const PartRecord& record : candidates) kept.push_back(record.version);
    EXPECT_EQ(kept, c.kept);
  }
  EXPECT_EQ(Logged(L"UpdateLatestPartInfoSet: program = prg-2 - reason 'reason 2'", log::level::warning), 1);

  // Without a library the set stays.
  uat.Unload();
  PartCandidates candidates{Record(1, "CheckTwo"), Record(2, "CheckTwo")};
  EXPECT_FALSE(uat.UpdateLatestPartInfoSet(candidates));
  EXPECT_EQ(candidates.size(), 2u);
}

}  // namespace
}  // namespace plx::mervik
