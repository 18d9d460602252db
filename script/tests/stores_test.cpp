#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/tests/revert_driver.h"
#include "script/tests/script_log.h"
#include "script/tests/transaction_files.h"
#include "script/transaction/file_transaction.h"
#include "script/transaction/pending_renames_store.h"
#include "script/transaction/rvrt_store.h"
#include "system/registry/registry_functions.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using Strings = std::vector<std::wstring>;

constexpr const wchar_t* kSessionManager = L"System\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* kPending = L"PendingFileRenameOperations";
constexpr const wchar_t* kParameters = L"SYSTEM\\CurrentControlSet\\services\\plxRvrt\\Parameters";

void SetPending(const Strings& strings) {
  std::vector<wchar_t> data;
  for (const std::wstring& s : strings) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
  }
  data.push_back(0);
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kSessionManager, kPending, data.data(),
                                static_cast<DWORD>(data.size() * sizeof(wchar_t)), REG_MULTI_SZ));
}

// The value's strings; {"<none>"} when there is no value.
Strings Pending() {
  Strings strings;
  if (!registry::get_multi_string(HKEY_LOCAL_MACHINE, kSessionManager, kPending, strings)) return {L"<none>"};
  return strings;
}

class Stores : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    testing::StartRecording();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\App", nullptr));
    testing::Write(L"C:\\App\\here.txt", "x");
  }
};

TEST_F(Stores, PendingRenamesAreReadWithoutPrefixesAndWrittenInTheFormTheValueHas) {
  const struct {
    Strings before;
    const wchar_t* source;
    const wchar_t* destination;
    Strings after;
  } cases[] = {
      // A program wrote a Win32 path and a destination without "!": both get the NT form at the next push.
      {{L"C:\\A\\x", L"C:\\A\\y"}, L"C:\\App\\here.txt", L"C:\\B",
       {L"\\??\\C:\\A\\x", L"!\\??\\C:\\A\\y", L"\\??\\C:\\App\\here.txt", L"!\\??\\C:\\B"}},
      // Starred: sources carry *1 when they exist and *2 when not, destinations *1.
      {{L"*1\\??\\C:\\App\\here.txt", L""}, L"C:\\gone.txt", L"C:\\B",
       {L"*1\\??\\C:\\App\\here.txt", L"", L"*2\\??\\C:\\gone.txt", L"*1!\\??\\C:\\B"}},
      // An odd count loses its last string.
      {{L"\\??\\C:\\a", L"", L"\\??\\C:\\odd"}, L"C:\\b", L"", {L"\\??\\C:\\a", L"", L"\\??\\C:\\b", L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    SetPending(c.before);
    PendingFileRenameOperationsHelper store;
    store.add(c.source, c.destination);
    store.push();
    EXPECT_EQ(Pending(), c.after);
  }
}

TEST_F(Stores, PendingRenamesFindTheNewestFirstAndRemoveEveryEqualPair) {
  SetPending({L"\\??\\C:\\one", L"!\\??\\C:\\Target", L"\\??\\C:\\two", L"!\\??\\C:\\target", L"\\??\\C:\\one",
              L"!\\??\\C:\\TARGET"});
  PendingFileRenameOperationsHelper store;
  store.reload(false);
  Strings found;
  ASSERT_TRUE(store.find(L"c:\\target", false, found));
  // Each as the value spells it.
  EXPECT_EQ(found, (Strings{L"C:\\one", L"C:\\two", L"C:\\one"}));
  EXPECT_FALSE(store.find(L"c:\\one", false, found));
  // Added and removed before a push: the pair goes, with every equal pair already there.
  store.add(L"C:\\ONE", L"c:\\target");
  store.remove(L"c:\\one", L"C:\\Target");
  store.push();
  EXPECT_EQ(Pending(), (Strings{L"\\??\\C:\\two", L"!\\??\\C:\\target"}));
  // Two adds of one pair are written twice; removing the last pair deletes the value.
  store.add(L"C:\\x", L"C:\\y");
  store.add(L"C:\\x", L"C:\\y");
  store.push();
  EXPECT_EQ(Pending(), (Strings{L"\\??\\C:\\two", L"!\\??\\C:\\target", L"\\??\\C:\\x", L"!\\??\\C:\\y",
                                L"\\??\\C:\\x", L"!\\??\\C:\\y"}));
  store.remove(L"C:\\x", L"C:\\y");
  store.remove(L"C:\\two", L"C:\\target");
  store.push();
  EXPECT_EQ(Pending(), Strings{L"<none>"});
}

TEST_F(Stores, APendingRenamesPushAppliesItsQueueInOrderAndLeavesOtherPairsInPlace) {
  SetPending({L"\\??\\C:\\a", L"!\\??\\C:\\t", L"\\??\\C:\\b", L"!\\??\\C:\\t", L"\\??\\C:\\A",
              L"!\\??\\C:\\T", L"\\??\\C:\\a", L"!\\??\\C:\\u", L"\\??\\C:\\ab", L"!\\??\\C:\\c"});
  PendingFileRenameOperationsHelper store;
  store.remove(L"c:\\A", L"c:\\T");  // both spellings of the pair, not a\u
  store.add(L"C:\\a", L"C:\\t");     // newest again, at the end
  store.add(L"C:\\x", L"");
  store.remove(L"C:\\X", L"");         // taken back within the same push
  store.remove(L"C:\\a", L"bC:\\c");  // runs together with ab\c, but is another pair
  store.add(L"C:\\d", L"C:\\e");
  store.push();
  EXPECT_EQ(Pending(), (Strings{L"\\??\\C:\\b", L"!\\??\\C:\\t", L"\\??\\C:\\a", L"!\\??\\C:\\u", L"\\??\\C:\\ab",
                                L"!\\??\\C:\\c", L"\\??\\C:\\a", L"!\\??\\C:\\t", L"\\??\\C:\\d", L"!\\??\\C:\\e"}));
  Strings found;
  ASSERT_TRUE(store.find(L"C:\\T", false, found));
  EXPECT_EQ(found, (Strings{L"C:\\a", L"C:\\b"}));
  EXPECT_FALSE(store.find(L"C:\\x", true, found));
}

TEST_F(Stores, APendingRenamesPushWhoseReloadFailsWritesNothingAndKeepsItsQueue) {
  // A value of another type cannot be read as a list.
  const DWORD number = 7;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kSessionManager, kPending, &number, sizeof(number), REG_DWORD));
  PendingFileRenameOperationsHelper store;
  store.add(L"C:\\a", L"C:\\b");
  EXPECT_THROW(store.push(), exceptions::error);
  DWORD kept = 0;
  EXPECT_TRUE(registry::get_dword(HKEY_LOCAL_MACHINE, kSessionManager, kPending, kept));
  EXPECT_EQ(kept, 7u);
  ASSERT_TRUE(registry::delete_value(HKEY_LOCAL_MACHINE, kSessionManager, kPending));
  store.push();
  EXPECT_EQ(Pending(), (Strings{L"\\??\\C:\\a", L"!\\??\\C:\\b"}));
}

// A store reads what is persisted at its first reload, an empty list included, and without force reads no
// more: a commit asks it once per staged file. A forced reload (every commit's first step) sees the rest.
TEST_F(Stores, BothStoresReadOnceUntilAForcedReloadEvenWhenNothingIsPending) {
  PendingFileRenameOperationsHelper system;
  RvrtHelper rvrt;
  const std::vector<IFileHelper*> stores{&system, &rvrt};
  for (IFileHelper* store : stores) store->reload(false);
  SetPending({L"\\??\\C:\\App\\here.txt", L""});
  const std::wstring script = std::wstring(kParameters) + L"\\Mervik_1.0.0.0_7";
  const wchar_t lines[] = L"DeleteFile(\"\\??\\C:\\App\\here.txt\")\0";
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, script.c_str(), L"SetupOperations", lines, sizeof(lines),
                                REG_MULTI_SZ));
  for (IFileHelper* store : stores) {
    SCOPED_TRACE(store->name());
    Strings found;
    store->reload(false);
    EXPECT_FALSE(store->find(L"C:\\App\\here.txt", true, found));
    store->reload(true);
    ASSERT_TRUE(store->find(L"C:\\App\\here.txt", true, found));
    EXPECT_EQ(found, Strings{L""});
  }
}

// The script subkeys below the Parameters key and their lines.
std::vector<std::pair<std::wstring, Strings>> Scripts() {
  std::vector<std::pair<std::wstring, Strings>> scripts;
  Strings names;
  registry::enum_subkeys(HKEY_LOCAL_MACHINE, kParameters, names);
  for (const std::wstring& name : names) {
    Strings lines;
    registry::get_multi_string(HKEY_LOCAL_MACHINE, (std::wstring(kParameters) + L"\\" + name).c_str(),
                               L"SetupOperations", lines);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    scripts.emplace_back(name, lines);
  }
  return scripts;
}

TEST_F(Stores, RevertScriptsHoldOneLinePerOperationInTheSubkeyOfTheirPush) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\App\\Dir", nullptr));
  RvrtHelper store;
  store.add(L"C:\\App\\here.txt", L"C:\\App\\there.txt");
  store.add(L"C:\\App\\Dir", L"C:\\App\\Dir2");
  store.add(L"C:\\App\\later\\", L"C:\\App\\x");
  store.add(L"C:\\App\\here.txt", L"");
  store.add(L"C:\\App\\Dir", L"");
  store.add(L"C:\\App\\old\\", L"");
  store.push();
  auto scripts = Scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].first.starts_with(L"Mervik_"));
  EXPECT_EQ(scripts[0].second,
            (Strings{L"MoveFile(\"\\??\\C:\\App\\here.txt\",\"\\??\\C:\\App\\there.txt\",TRUE)",
                     L"MoveDir(\"\\??\\C:\\App\\Dir\",\"\\??\\C:\\App\\Dir2\",TRUE)",
                     L"MoveDir(\"\\??\\C:\\App\\later\\\",\"\\??\\C:\\App\\x\",TRUE)",
                     L"DeleteFile(\"\\??\\C:\\App\\here.txt\")", L"RemoveDir(\"\\??\\C:\\App\\Dir\",FALSE,FALSE)",
                     L"RemoveDir(\"\\??\\C:\\App\\old\\\",FALSE,FALSE)"}));
  Strings found;
  ASSERT_TRUE(store.find(L"C:\\APP\\HERE.TXT", true, found));
  EXPECT_EQ(found, (Strings{L"", L"C:\\App\\there.txt"}));

  // A second push makes a second script; removing every line of the first deletes it.
  store.add(L"C:\\App\\a", L"C:\\App\\b");
  store.push();
  EXPECT_EQ(Scripts().size(), 2u);
  for (const auto& [source, destination] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"C:\\App\\here.txt", L"C:\\App\\there.txt"}, {L"C:\\App\\Dir", L"C:\\App\\Dir2"},
           {L"C:\\App\\later\\", L"C:\\App\\x"}, {L"C:\\App\\here.txt", L""}, {L"c:\\app\\dir", L""},
           {L"C:\\App\\old\\", L""}}) {
    store.remove(source, destination);
  }
  store.push();
  scripts = Scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].second, Strings{L"MoveFile(\"\\??\\C:\\App\\a\",\"\\??\\C:\\App\\b\",TRUE)"});
}

TEST_F(Stores, TheRevertDriversScriptsAreLeftAloneAndAQueuedPairCanBeTakenBack) {
  const std::wstring driver = std::wstring(kParameters) + L"\\Mervik_1.0.0.0_5";
  const wchar_t lines[] = L"DeleteFile(\"\\??\\C:\\App\\here.txt\")\0";
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, driver.c_str(), L"SetupOperations", lines, sizeof(lines), REG_MULTI_SZ));
  const DWORD counter = 1;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, driver.c_str(), L"StartBootCounter", &counter, 4, REG_DWORD));
  RvrtHelper store;
  store.reload(true);
  Strings found;
  EXPECT_FALSE(store.find(L"C:\\App\\here.txt", true, found));
  store.add(L"C:\\App\\a", L"C:\\App\\b");
  store.remove(L"c:\\app\\A", L"C:\\APP\\B");
  store.remove(L"C:\\App\\here.txt", L"");
  store.push();
  const auto scripts = Scripts();
  ASSERT_EQ(scripts.size(), 1u);  // no new script, and the driver's keeps its line
  EXPECT_EQ(scripts[0].second, Strings{L"DeleteFile(\"\\??\\C:\\App\\here.txt\")"});
}

// A revert script that a run killed between its first and last push left: the next commit deletes it when no
// revert driver is registered to carry it out (they would pile up run after run), and leaves it for the boot
// when one is. The driver's own scripts stay either way.
TEST_F(Stores, TheNextCommitDeletesTheRevertScriptsThatNoDriverWillCarryOut) {
  const std::wstring service = L"SYSTEM\\CurrentControlSet\\services\\plxRvrt";
  const std::wstring left = std::wstring(kParameters) + L"\\Mervik_1.0.0.0_7";
  const std::wstring drivers = std::wstring(kParameters) + L"\\Mervik_1.0.0.0_5";
  const wchar_t lines[] = L"DeleteFile(\"\\??\\C:\\App\\gone.txt\")\0";
  const DWORD counter = 1;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, drivers.c_str(), L"StartBootCounter", &counter, 4, REG_DWORD));
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "a registered driver" : "no driver");
    ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, left.c_str(), L"SetupOperations", lines, sizeof(lines),
                                  REG_MULTI_SZ));
    if (registered) {
      const DWORD kernel = 1;
      ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, service.c_str(), L"Type", &kernel, 4, REG_DWORD));
    }
    testing::Write(L"C:\\App\\here.new", "new");
    FileTransaction transaction;
    transaction.EnableBootTimeRevert();
    transaction.AddFile(L"C:\\App\\here.new", L"C:\\App\\here.txt", Automatic, log::level::info, true);
    transaction.Commit();
    EXPECT_EQ(testing::Read(L"C:\\App\\here.txt"), "new");
    Strings subkeys;
    registry::enum_subkeys(HKEY_LOCAL_MACHINE, kParameters, subkeys);
    std::set<std::wstring> expected{L"Mervik_1.0.0.0_5"};
    if (registered) expected.insert(L"Mervik_1.0.0.0_7");
    EXPECT_EQ(std::set<std::wstring>(subkeys.begin(), subkeys.end()), expected);
  }
}

TEST_F(Stores, ARevertPushRemovesExactlyItsPairsFromEveryScriptAndKeepsAPairAddedAgain) {
  RvrtHelper store;
  store.add(L"C:\\App\\one", L"C:\\App\\x");
  store.add(L"C:\\App\\ab", L"C:\\c");
  store.push();
  store.add(L"C:\\App\\two", L"C:\\App\\y");
  store.push();
  ASSERT_EQ(Scripts().size(), 2u);
  store.add(L"C:\\App\\three", L"");
  store.remove(L"c:\\app\\ONE", L"C:\\APP\\X");
  store.add(L"C:\\App\\one", L"C:\\App\\x");  // queued after its removal: written again
  store.remove(L"C:\\App\\a", L"bC:\\c");        // runs together with ab\c, but is another pair
  store.remove(L"C:\\App\\two", L"C:\\App\\y");
  store.push();
  Strings all;
  for (const auto& [name, lines] : Scripts()) all.insert(all.end(), lines.begin(), lines.end());
  EXPECT_EQ(all, (Strings{L"MoveFile(\"\\??\\C:\\App\\ab\",\"\\??\\C:\\c\",TRUE)",
                          L"DeleteFile(\"\\??\\C:\\App\\three\")",
                          L"MoveFile(\"\\??\\C:\\App\\one\",\"\\??\\C:\\App\\x\",TRUE)"}));
  EXPECT_EQ(Scripts().size(), 2u);  // the emptied second script is gone, the third is new
}

TEST_F(Stores, RevertLinesAreParsedWithQuotedPathsReadWhole) {
  const std::wstring longPath = L"C:\\" + std::wstring(400, L'd');
  const struct {
    std::wstring line;
    bool parsed;
    std::wstring source;
    std::wstring destination;
  } cases[] = {
      {L"MoveFile(\"\\??\\C:\\a\",\"\\??\\C:\\b\",TRUE)", true, L"C:\\a", L"C:\\b"},
      {L" MoveDir ( \"\\??\\C:\\a\" , \"C:\\b\" ,TRUE)", true, L"C:\\a", L"C:\\b"},
      {L"DeleteFile(\"\\??\\" + longPath + L"\")", true, longPath, L""},
      {L"RemoveDir(\"\\??\\C:\\d\",FALSE,FALSE)", true, L"C:\\d", L""},
      {L"CopyFile(\"\\??\\C:\\a\",\"\\??\\C:\\b\")", false, L"", L""},
      {L"MoveFile(\"\\??\\C:\\a\")", false, L"", L""},
      {L"DeleteFile(\"\\??\\C:\\unterminated)", false, L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    const auto parsed = ParseRevertLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.parsed);
    if (!parsed) continue;
    EXPECT_EQ(parsed->first, c.source);
    EXPECT_EQ(parsed->second, c.destination);
  }
}

// A machine whose seconds pass a thousand times faster, for the mutant's 5000 ms.
class ScaledStores : public Stores {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

int PeerExit(const std::vector<std::string>& args) {
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("obj_peer", args));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ScaledStores, APeerHoldingTheMutantFailsAPushAfter5000msOfMachineTimeWithNothingWritten) {
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"mutant-ready");
  const pid_t holder =
      plx::testing::start_host_peer("obj_peer", {"hold-native-mutant", "\\PendingRenameMutex", "mutant-ready"});
  ASSERT_GT(holder, 0);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  PendingFileRenameOperationsHelper store;
  EXPECT_EQ(testing::Logged(L"PfroMutant: \\PendingRenameMutex mutant has been successfully opened.", log::level::debug), 1);
  store.add(L"C:\\App\\here.txt", L"C:\\App\\there.txt");
  const ULONGLONG before = GetTickCount64();
  try {
    store.push();
    ADD_FAILURE() << "the push went on without the mutant";
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "PfroMutant: NtWaitForSingleObject has timed out in 5000ms.");
  }
  EXPECT_GE(GetTickCount64() - before, 5000u);
  EXPECT_EQ(Pending(), Strings{L"<none>"});

  // A holder that dies abandons the mutant: that push fails too, but gives the mutant back, so another
  // process's delayed move goes through and the next push writes the kept queue after it.
  ::kill(holder, SIGKILL);
  plx::testing::wait_host_peer(holder);
  EXPECT_THROW(store.push(), exceptions::error);
  const HANDLE go = CreateEventW(nullptr, TRUE, TRUE, L"moves-go");
  EXPECT_EQ(PeerExit({"delayed-moves", "1", "moves-go", "C:\\Other\\m"}), 0);
  store.push();
  EXPECT_EQ(Pending(), (Strings{L"\\??\\C:\\Other\\m0", L"", L"\\??\\C:\\App\\here.txt",
                                L"!\\??\\C:\\App\\there.txt"}));
  CloseHandle(go);
  CloseHandle(ready);
}

// MoveFileExW holds the mutant while it appends and the store while it re-reads and rewrites the value:
// neither loses the other's entries.
TEST_F(Stores, TwoHundredDelayedMovesOfAnotherProcessSurviveTheStoresPushes) {
  const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"moves-go");
  const pid_t mover = plx::testing::start_host_peer("obj_peer", {"delayed-moves", "200", "moves-go", "C:\\Race\\m"});
  ASSERT_GT(mover, 0);
  PendingFileRenameOperationsHelper store;
  SetEvent(go);
  int status = 0;
  int pushes = 0;
  for (bool ended = false; !ended;) {
    ended = plx::testing::host_peer_ended(mover, &status);  // one more push after the last move
    store.add(L"C:\\Own\\" + std::to_wstring(pushes++), L"");
    store.push();
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const Strings value = Pending();
  std::set<std::wstring> sources;
  for (std::size_t i = 0; i < value.size(); i += 2) sources.insert(value[i]);
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(sources.count(L"\\??\\C:\\Race\\m" + std::to_wstring(i))) << i;
  for (int i = 0; i < pushes; ++i) EXPECT_TRUE(sources.count(L"\\??\\C:\\Own\\" + std::to_wstring(i))) << i;
  EXPECT_EQ(value.size(), 2u * (200 + pushes));
  CloseHandle(go);
}

class RevertAtBoot : public Stores {
 protected:
  void SetUp() override {
    Stores::SetUp();
    testing::InstallRevertDriver(machine());
  }
};

TEST_F(RevertAtBoot, ACommitScheduledInBothStoresIsCarriedOutAtTheNextBoot) {
  testing::Write(L"C:\\App\\a.dll", "old a");
  testing::Write(L"C:\\App\\a.new", "new a");
  {
    FileTransaction transaction;
    transaction.EnableBootTimeRevert();
    ASSERT_EQ(transaction.stores().size(), 2u);
    EXPECT_STREQ(transaction.stores()[0]->name(), L"rvrt");
    transaction.AddFile(L"C:\\App\\a.new", L"C:\\App\\a.dll", OnReboot, log::level::info, true);
    transaction.Commit();
    EXPECT_EQ(testing::Logged(L"Commit: MoveFile('C:\\App\\a.new', 'C:\\App\\a.dll', rvrt+system) was successfully "
                              L"performed.",
                              log::level::info),
              1);
  }
  EXPECT_EQ(testing::Read(L"C:\\App\\a.dll"), "old a");
  std::string output;
  plx::testing::run_machine_tool("restart", &output);
  plx::platform::attach_machine(machine().root());
  EXPECT_NE(output.find("rvrtboot plx => 0"), std::string::npos) << output;
  EXPECT_EQ(testing::Read(L"C:\\App\\a.dll"), "new a");
  EXPECT_TRUE(Scripts().empty());
  EXPECT_EQ(Pending(), Strings{L"<none>"});
}

}  // namespace
}  // namespace plx::repository
