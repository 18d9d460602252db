// Kill-point sweep of a package update by diff chain: a peer brings the installed 0x2E package to 0x30 from
// the update server and is killed right before its K-th change, for every K its run has. After each kill the
// old full package is untouched (its bytes, and the USN the cache of the last run recorded for it); a second
// run brings the package to the latest version without the full package; and the USN cache names only files
// that verify against the signature it records for them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/signing/signature_check.h"
#include "packages/engine/tests/update_fixture.h"
#include "script/tests/transaction_files.h"
#include "tests/support/host_peer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

constexpr int kShards = 6;
constexpr wchar_t kOld[] = L"C:\\Setup\\name-2e.vpx";  // each shard a test of its own, within the time limit of one

std::wstring Hex(const bytes& signed_file) {
  const Signature64 s = Sig(signed_file);
  return strings::BytesToHexW(s.data(), s.size(), true, L"");
}

// The entries of the USN cache file that do not name a file verifying against the signature they record.
std::vector<std::wstring> UntrustworthyEntries() {
  usn::UsnCache cache;
  cache.Load(kSetup);
  std::vector<std::wstring> bad;
  for (const auto& [path, entry] : cache.entries()) {
    bytes signature;
    const bool verifies = strings::HexStringToBytes(std::wstring_view(entry.text), signature) &&
                          signature.size() == sizeof(Signature64) &&
                          root::DSA_FileVerifyWithSigCompare(path.c_str(), signature.data(), nullptr, 2, nullptr,
                                                             nullptr, nullptr);
    if (!verifies || !cache.IsUnchanged(path, entry.text)) bad.push_back(path);
  }
  return bad;
}

// Whether the USN cache file names `path` as unchanged with that text.
bool CachedAs(const std::wstring& path, const std::wstring& text) {
  usn::UsnCache cache;
  cache.Load(kSetup);
  return cache.IsUnchanged(path, text);
}

class UpdateSweep : public PackageUpdate, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    PackageUpdate::SetUp();
    // A killed run may have fetched either diff or both; the full package is never asked for.
    for (const wchar_t* name : {L"name-2e-2f.vpx", L"name-2f-30.vpx"}) {
      expectation e = get("/repo/" + platform::to_utf8(name));
      e.times = -1;
      server().expect(e, body(Built(release, name).bytes));
    }
    // As an installation leaves it: the package unpacked, and named by the USN cache of the last run.
    Put(kOld, installed);
    usn::UsnCache cache;
    const HANDLE file = CreateFileW(kOld, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    cache.UpdateFile(kOld, file, Hex(installed), false);
    CloseHandle(file);
    cache.Save(kSetup);
    ASSERT_TRUE(CachedAs(kOld, Hex(installed)));
    for (const std::wstring& name : repository::testing::Names(kSetup)) {
      prepared[name] = Content(std::wstring(kSetup) + L"\\" + name);
    }
  }

  // One run of the peer on the setup folder as it is; its wait status.
  int Run(const std::vector<std::string>& env) {
    return plx::testing::wait_host_peer(plx::testing::start_host_peer(
        "update_peer",
        {platform::to_utf8(Hex(installed)), platform::to_utf8(Hex(latest)), plx::testing::k_public_dns_server},
        env));
  }
  // The setup folder as SetUp left it; a file that still holds its bytes is left alone, keeping its USN.
  void Restore() {
    for (const std::wstring& name : repository::testing::Names(kSetup)) {
      const std::wstring path = std::wstring(kSetup) + L"\\" + name;
      const auto kept = prepared.find(name);
      if (kept == prepared.end()) {
        ASSERT_TRUE(DeleteFileW(path.c_str()));
      } else if (Content(path) != kept->second) {
        Put(path, kept->second);
      }
    }
  }

  std::map<std::wstring, bytes> prepared;
};

TEST_P(UpdateSweep, AKilledUpdateLeavesTheOldPackageAndTheNextRunFinishesIt) {
  const int shard = GetParam();
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("plx-update-changes-" + std::to_string(::getpid()) + ".log"))
                              .string();
  std::filesystem::remove(log);
  const int counted = Run({"DORAD_CHANGE_LOG=" + log});
  ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted;
  ASSERT_EQ(Content(kTarget), latest);
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  ASSERT_GE(changes.size(), 2u);  // the rebuilt package and the USN cache file

  for (std::size_t k = 1 + static_cast<std::size_t>(shard); k <= changes.size(); k += kShards) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    Restore();
    const int killed = Run({"DORAD_CRASH_AT=" + std::to_string(k)});
    EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_EQ(Content(kOld), installed);
    EXPECT_TRUE(CachedAs(kOld, Hex(installed)));
    EXPECT_EQ(UntrustworthyEntries(), std::vector<std::wstring>{});

    const int again = Run({});
    EXPECT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << again;
    EXPECT_EQ(Content(kTarget), latest);
    EXPECT_EQ(UntrustworthyEntries(), std::vector<std::wstring>{});
    EXPECT_TRUE(CachedAs(kTarget, Hex(latest)));
  }
}

INSTANTIATE_TEST_SUITE_P(DiffChain, UpdateSweep, ::testing::Range(0, kShards));

}  // namespace
}  // namespace plx::mervik::testing
