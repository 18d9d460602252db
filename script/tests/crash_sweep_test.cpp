// Kill-anywhere sweep of a commit with the boot-time revert: a peer commits on a fresh machine and is killed
// right before its K-th change, for every K the commit has; after the restart every file is old or every file
// is new, never a mix (apart from the two-store window that variant "mixed" names), nothing but temporary
// and backup files is left over, and the next run's commit over the folder removes those.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/crypto/sha256.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/tests/revert_driver.h"
#include "script/tests/transaction_files.h"
#include "system/registry/registry_functions.h"
#include "tests/support/file_holder.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::repository {
namespace {

using testing::Names;
using testing::Read;
using testing::Write;

// The staged files: where they end, their bytes before and after the commit (nullptr: absent).
struct Target {
  const wchar_t* path;
  const char* before;
  const char* after;
};
const Target kTargets[] = {
    {L"C:\\Product\\a.dll", "old a", "new a"},
    {L"C:\\Product\\ro.txt", "old ro", "new ro"},
    {L"C:\\Product\\drv.sys", "old sys", "new sys"},
    {L"C:\\Product\\added.txt", nullptr, "new added"},
    {L"C:\\Product\\gone.txt", "old gone", nullptr},
};
constexpr const wchar_t* kEmptyFolder = L"C:\\Product\\empty";
constexpr int kShards = 72;  // each shard a test of its own, within the time limit of one beside its siblings

std::string Digest(const std::string& bytes) {
  std::uint8_t digest[32];
  root::sha256_compute(bytes.data(), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The digest of a file, or "<missing>".
std::string FileDigest(const wchar_t* path) {
  if (!testing::Exists(path)) return "<missing>";
  return Digest(Read(path));
}
std::string Expected(const char* bytes) { return bytes ? Digest(bytes) : "<missing>"; }

void PrepareMachine(const plx::testing::temp_machine& machine) {
  testing::InstallRevertDriver(machine);
  for (const wchar_t* folder : {L"C:\\Product", L"C:\\Staging", kEmptyFolder}) {
    ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
  }
  for (const Target& t : kTargets) {
    const std::wstring name = std::wstring(t.path).substr(std::wstring(t.path).rfind(L'\\') + 1);
    if (t.before) Write(t.path, t.before);
    if (t.after) Write(L"C:\\Staging\\" + name, t.after);
  }
  ASSERT_TRUE(SetFileAttributesW(L"C:\\Product\\ro.txt", FILE_ATTRIBUTE_READONLY));
  Write(L"C:\\Staging\\next.txt", "next");  // what the next run's commit brings
}

enum class Outcome { kOld, kNew, kDoneOldScheduledNew, kMixed };

const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::kOld: return "old";
    case Outcome::kNew: return "new";
    case Outcome::kDoneOldScheduledNew: return "done file old, scheduled files new";
    default: return "a mix";
  }
}

// What the product folder holds after the restart. `done` is the target carried out at once in "mixed".
Outcome Observe(const wchar_t* done) {
  bool old_state = !testing::Exists(kEmptyFolder) || Names(kEmptyFolder).empty();
  bool new_state = !testing::Exists(kEmptyFolder);
  bool window = new_state && done;
  for (const Target& t : kTargets) {
    const std::string digest = FileDigest(t.path);
    // A file the commit adds may already be there in the old state.
    const bool is_old = digest == Expected(t.before) || (!t.before && digest == Expected(t.after));
    const bool is_new = digest == Expected(t.after);
    old_state = old_state && is_old;
    new_state = new_state && is_new;
    window = window && (done && std::wstring(t.path) == done ? digest == Expected(t.before) : is_new);
  }
  if (new_state) return Outcome::kNew;
  if (old_state) return Outcome::kOld;
  if (window) return Outcome::kDoneOldScheduledNew;
  return Outcome::kMixed;
}

// Names in the product folder other than its files and the commit's temporary and backup files.
std::vector<std::wstring> Leftovers() {
  std::vector<std::wstring> left;
  for (const std::wstring& name : Names(L"C:\\Product")) {
    bool known = name == L"empty";
    for (const Target& t : kTargets) known = known || std::wstring(t.path).ends_with(L"\\" + name);
    const bool ours = name.starts_with(L"plx") && (name.ends_with(L".tmp") || name.ends_with(L".backup"));
    if (!known && !ours) left.push_back(name);
  }
  return left;
}

// The commit's temporary and backup files in the product folder.
std::vector<std::wstring> CommitFilesLeft() {
  std::vector<std::wstring> left;
  for (const std::wstring& name : Names(L"C:\\Product")) {
    if (name.starts_with(L"plx") && (name.ends_with(L".tmp") || name.ends_with(L".backup"))) left.push_back(name);
  }
  return left;
}

std::vector<std::wstring> RevertScripts() {
  std::vector<std::wstring> subkeys;
  registry::enum_subkeys(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\services\\plxRvrt\\Parameters", subkeys);
  std::erase_if(subkeys, [](const std::wstring& name) { return !name.starts_with(L"Mervik_"); });
  return subkeys;
}

bool PendingRenames() {
  std::vector<std::wstring> strings;
  return registry::get_multi_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                                    L"PendingFileRenameOperations", strings);
}

struct Variant {
  const char* mode;
  const wchar_t* held;  // a target a peer holds open during the commit
  const wchar_t* done;  // the target carried out at once while the rest is scheduled
};

class CrashSweep : public ::testing::TestWithParam<std::tuple<Variant, int>> {
 protected:
  // One commit on a fresh machine, restarted afterwards; the peer's wait status.
  int Run(const std::vector<std::string>& env, Outcome& outcome) {
    const Variant& v = std::get<0>(GetParam());
    const plx::testing::temp_machine machine;
    PrepareMachine(machine);
    int status = -1;
    {
      std::unique_ptr<plx::testing::file_holder> holder;
      if (v.held) {
        holder = std::make_unique<plx::testing::file_holder>(
            machine.root(), platform::to_utf8(v.held), GENERIC_READ, FILE_SHARE_READ);
        EXPECT_EQ(holder->status(), "ready");
      }
      status = plx::testing::wait_host_peer(plx::testing::start_host_peer("commit_peer", {v.mode}, env));
    }  // the holder ends before the restart
    plx::testing::run_machine_tool("restart");  // a restore whose backup is gone fails harmlessly
    platform::attach_machine(machine.root());
    outcome = Observe(v.done);
    EXPECT_EQ(Leftovers(), std::vector<std::wstring>{});
    EXPECT_EQ(RevertScripts(), std::vector<std::wstring>{});
    EXPECT_FALSE(PendingRenames());
    // The next run's commit over the folder removes what the killed one left there.
    const int next = plx::testing::wait_host_peer(plx::testing::start_host_peer("commit_peer", {"next"}, {}));
    EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
    EXPECT_EQ(Read(L"C:\\Product\\next.txt"), "next");
    EXPECT_EQ(CommitFilesLeft(), std::vector<std::wstring>{});
    return status;
  }
};

TEST_P(CrashSweep, EveryKillLeavesTheOldFilesOrTheNewOnes) {
  const Variant& v = std::get<0>(GetParam());
  const int shard = std::get<1>(GetParam());
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("plx-changes-" + std::to_string(::getpid()) + "-" + v.mode + ".log"))
                              .string();
  std::filesystem::remove(log);
  Outcome outcome{};
  const int counted = Run({"DORAD_CHANGE_LOG=" + log}, outcome);
  ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted;
  EXPECT_EQ(outcome, Outcome::kNew);
  std::vector<std::string> changes;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) changes.push_back(line);
  }
  std::filesystem::remove(log);
  ASSERT_GT(changes.size(), 10u);

  // The two-store window of "mixed": once the revert store's push of the last loop has written its new
  // script, and until the system store's push writes the pending renames again, the revert driver carries
  // out the scheduled files at boot while the pending renames still restore the file done at once.
  std::size_t window_begin = 0, window_end = 0;
  if (v.done) {
    std::vector<std::size_t> writes;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (changes[i].ends_with("PendingFileRenameOperations")) writes.push_back(i + 1);
    }
    ASSERT_GE(writes.size(), 2u);
    window_end = writes[1];
    window_begin = window_end;
    while (window_begin > 1 && !(changes[window_begin - 2].starts_with("RegSetValueExW") &&
                                 changes[window_begin - 2].ends_with("\\SetupOperations"))) {
      --window_begin;
    }
    ASSERT_GT(window_begin, writes[0]);
  }

  for (std::size_t k = 1 + static_cast<std::size_t>(shard); k <= changes.size(); k += kShards) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes.size()) + ": " +
                 changes[k - 1]);
    const int status = Run({"DORAD_CRASH_AT=" + std::to_string(k)}, outcome);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const bool in_window = k >= window_begin && k <= window_end && v.done;
    if (in_window) {
      EXPECT_EQ(outcome, Outcome::kDoneOldScheduledNew) << OutcomeName(outcome);
    } else {
      EXPECT_TRUE(outcome == Outcome::kOld || outcome == Outcome::kNew) << OutcomeName(outcome);
    }
  }
}

const Variant kVariants[] = {
    {"all", nullptr, nullptr},
    {"scheduled", L"C:\\Product\\ro.txt", nullptr},
    {"mixed", L"C:\\Product\\ro.txt", L"C:\\Product\\a.dll"},
};

INSTANTIATE_TEST_SUITE_P(Commit, CrashSweep, ::testing::Combine(::testing::ValuesIn(kVariants), ::testing::Range(0, kShards)),
                         [](const ::testing::TestParamInfo<CrashSweep::ParamType>& info) {
                           return std::string(std::get<0>(info.param).mode) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace plx::repository
