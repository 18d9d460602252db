#include "script/transaction/file_transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/tests/script_log.h"
#include "script/tests/transaction_files.h"
#include "script/transaction/pending_renames_store.h"
#include "system/processes/security/file_security.h"
#include "system/registry/registry_functions.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Exists;
using testing::Names;
using testing::Read;
using testing::Write;

// A store whose pushes fail from the `failFrom`-th on (0: never); it keeps what it was pushed.
class StoreDouble : public IFileHelper {
 public:
  explicit StoreDouble(const wchar_t* name, int failFrom = 0) : name_(name), failFrom_(failFrom) {}
  const wchar_t* name() override { return name_; }
  void reload(bool) override {}
  bool find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) override {
    return lookup.Find(path, by_source, out);
  }
  void add(const std::wstring& source, const std::wstring& destination) override {
    queue.push_back({0, destination, source});
  }
  void remove(const std::wstring& source, const std::wstring& destination) override {
    queue.push_back({1, destination, source});
  }
  void push() override {
    ++pushes;
    if (failFrom_ && pushes >= failFrom_) throw exceptions::error(1234, "push refused");
    for (const PendingChange& change : queue) {
      if (change.kind == 0) {
        lookup.AddNewest(change.source, change.destination);
      } else {
        lookup.Remove(change.source, change.destination);
      }
    }
    queue.clear();
  }
  PendingLookup lookup;  // what the store holds for the next boot
  std::vector<PendingChange> queue;
  int pushes = 0;

 private:
  const wchar_t* name_;
  int failFrom_;
};

class Transaction : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    testing::StartRecording();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\App", nullptr));
    Write(L"C:\\App\\a.dll", "old a");
    Write(L"C:\\App\\b.dll", "old b");
    Write(L"C:\\App\\a.new", "new a");
    Write(L"C:\\App\\b.new", "new b");
  }
  void StageBoth(FileTransaction& transaction, ExtractType type) {
    transaction.AddFile(L"C:\\App\\a.new", L"C:\\App\\a.dll", type, log::level::info, true);
    transaction.AddFile(L"C:\\App\\b.new", L"C:\\App\\b.dll", type, log::level::info, true);
  }
  // The backup files left in C:\App.
  std::size_t Backups() {
    std::size_t n = 0;
    for (const std::wstring& name : Names(L"C:\\App")) n += name.ends_with(L".backup");
    return n;
  }
};

TEST_F(Transaction, WhenNoStoreRecordsTheBackupsNothingIsReplaced) {
  auto store = std::make_shared<StoreDouble>(L"double", 1);
  FileTransaction transaction({store});
  StageBoth(transaction, Automatic);
  try {
    transaction.Commit();
    FAIL() << "the commit went on without backups";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 1234);
  }
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "old a");
  EXPECT_EQ(Read(L"C:\\App\\b.dll"), "old b");
  EXPECT_EQ(Read(L"C:\\App\\a.new"), "new a");
  EXPECT_EQ(Backups(), 0u);
  ASSERT_EQ(transaction.entries().size(), 2u);
  EXPECT_FALSE(transaction.entries()[0].done);
  EXPECT_EQ(store->pushes, 1);
}

TEST_F(Transaction, WhenTheThirdLoopPushesNothingEveryBackupIsRestored) {
  auto store = std::make_shared<StoreDouble>(L"double", 2);
  FileTransaction transaction({store});
  StageBoth(transaction, Automatic);
  EXPECT_THROW(transaction.Commit(), exceptions::error);
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "old a");
  EXPECT_EQ(Read(L"C:\\App\\b.dll"), "old b");
  EXPECT_EQ(Backups(), 0u);
  EXPECT_EQ(transaction.entries().size(), 2u);
  EXPECT_EQ(store->pushes, 2);
}

TEST_F(Transaction, APartlyFailedThirdLoopReplacesTheFilesAndLeavesNoBackups) {
  auto first = std::make_shared<StoreDouble>(L"first");
  auto second = std::make_shared<StoreDouble>(L"second", 2);
  FileTransaction transaction({first, second});
  StageBoth(transaction, Automatic);
  transaction.Commit();
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "new a");
  EXPECT_EQ(Read(L"C:\\App\\b.dll"), "new b");
  EXPECT_FALSE(Exists(L"C:\\App\\a.new"));
  // The backups whose restores the second store still holds are gone, so a boot cannot mix old and new.
  EXPECT_EQ(Backups(), 0u);
  std::vector<std::wstring> restores;
  EXPECT_FALSE(first->find(L"C:\\App\\a.dll", false, restores));
  EXPECT_TRUE(second->find(L"C:\\App\\a.dll", false, restores));
  EXPECT_TRUE(transaction.entries().empty());
  EXPECT_FALSE(transaction.rebootNeeded);
}

TEST_F(Transaction, BetweenTheBackupPushAndTheThirdLoopTheStoresHoldEveryRestore) {
  auto store = std::make_shared<StoreDouble>(L"double", 2);
  FileTransaction transaction({store});
  StageBoth(transaction, Immediately);
  EXPECT_THROW(transaction.Commit(), exceptions::error);
  // What the first push made durable: the restore of both targets from their backups.
  std::vector<std::wstring> sources;
  ASSERT_TRUE(store->find(L"c:\\app\\a.dll", false, sources));
  EXPECT_TRUE(sources.front().ends_with(L".backup"));
  ASSERT_TRUE(store->find(L"C:\\App\\B.dll", false, sources));
}

TEST_F(Transaction, DriverImagesAndKeptSourcesAreCopiedOverTheirTargetNotIntoIt) {
  Write(L"C:\\App\\filter.sys", "old driver");
  Write(L"C:\\App\\filter.new", "new driver");
  auto store = std::make_shared<StoreDouble>(L"double");
  FileTransaction transaction({store});
  transaction.AddFile(L"C:\\App\\filter.new", L"C:\\App\\FILTER.SYS", Immediately, log::level::info, true);
  // A hard link standing for a backup taken earlier shares the old file with the target.
  ASSERT_TRUE(CreateHardLinkW(L"C:\\App\\other.link", L"C:\\App\\filter.sys", nullptr));
  transaction.Commit();
  EXPECT_EQ(Read(L"C:\\App\\filter.sys"), "new driver");
  EXPECT_EQ(Read(L"C:\\App\\other.link"), "old driver");
  EXPECT_FALSE(Exists(L"C:\\App\\filter.new"));
}

TEST_F(Transaction, DeletesFilesAndEmptyFoldersAndSchedulesAFolderThatStaysFull) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\App\\Empty", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\App\\Full", nullptr));
  Write(L"C:\\App\\Full\\keep.txt", "kept");
  // Staged without clearing its attributes, for now only (no reboot takes it when it cannot be opened for
  // writing): the plain delete refuses it and the commit's second road takes it.
  Write(L"C:\\App\\ro.txt", "read-only");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\ro.txt", FILE_ATTRIBUTE_READONLY));
  auto store = std::make_shared<StoreDouble>(L"double");
  FileTransaction transaction({store});
  transaction.AddFile(L"C:\\App\\ro.txt", L"", ImmediatelyOnly, log::level::info, false);
  transaction.AddFile(L"C:\\App\\Full", L"", Immediately, log::level::info, false);
  transaction.AddFile(L"C:\\App\\Empty", L"", Immediately, log::level::info, false);
  transaction.AddFile(L"C:\\App\\gone.txt", L"", Immediately, log::level::info, false);
  transaction.AddFile(L"C:\\App\\a.dll", L"", Immediately, log::level::info, false);
  transaction.Commit();
  EXPECT_FALSE(Exists(L"C:\\App\\Empty"));
  EXPECT_FALSE(Exists(L"C:\\App\\a.dll"));
  EXPECT_FALSE(Exists(L"C:\\App\\ro.txt"));
  EXPECT_EQ(Read(L"C:\\App\\Full\\keep.txt"), "kept");
  EXPECT_EQ(Backups(), 0u);
  EXPECT_EQ(testing::Logged(L"LockFiles: The item ('C:\\App\\gone.txt','') was removed from the list. Source file does "
                            L"not exist.",
                            log::level::debug),
            1);
  // The full folder is not scheduled in the stores; after the pushes it goes to the system's pending deletes.
  ASSERT_EQ(transaction.entries().size(), 1u);
  EXPECT_TRUE(transaction.entries()[0].directoryNotEmpty);
  std::vector<std::wstring> scheduled;
  EXPECT_FALSE(store->find(L"C:\\App\\Full", true, scheduled));
  EXPECT_EQ(testing::Logged(L"Commit: RemoveDirectory('C:\\App\\Full') after pushes, status: 145", log::level::warning),
            1);
  std::vector<std::wstring> pending;
  ASSERT_TRUE(registry::get_multi_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                                         L"PendingFileRenameOperations", pending));
  EXPECT_EQ(pending, (std::vector<std::wstring>{L"\\??\\C:\\App\\Full", L""}));
}

// A deleted file takes the folder it emptied: after the last push when its backup kept the folder full until
// then (Immediately), at once when it had none (ImmediatelyOnly takes no backup). A folder that keeps
// another file stays, without a backup left in it.
TEST_F(Transaction, ADeletedFileTakesTheFolderItEmptied) {
  struct Case {
    ExtractType type;
    bool sibling;
  };
  for (const Case c : {Case{Immediately, false}, Case{ImmediatelyOnly, false}, Case{Immediately, true},
                       Case{ImmediatelyOnly, true}}) {
    SCOPED_TRACE(::testing::Message() << ExtractTypeName(c.type) << (c.sibling ? " beside a kept file" : " alone"));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\App\\Sub", nullptr));
    Write(L"C:\\App\\Sub\\x.dll", "x");
    if (c.sibling) Write(L"C:\\App\\Sub\\keep.txt", "kept");
    auto store = std::make_shared<StoreDouble>(L"double");
    FileTransaction transaction({store});
    transaction.AddFile(L"C:\\App\\Sub\\x.dll", L"", c.type, log::level::info, true);
    transaction.Commit();
    EXPECT_FALSE(Exists(L"C:\\App\\Sub\\x.dll"));
    EXPECT_TRUE(transaction.entries().empty());
    if (!c.sibling) {
      EXPECT_FALSE(Exists(L"C:\\App\\Sub"));
      continue;
    }
    EXPECT_EQ(Names(L"C:\\App\\Sub"), std::vector<std::wstring>{L"keep.txt"});
    ASSERT_TRUE(DeleteFileW(L"C:\\App\\Sub\\keep.txt"));
    ASSERT_TRUE(RemoveDirectoryW(L"C:\\App\\Sub"));
  }
}

// The backups whose restores a commit drops are deleted under the path as it was spelled (a case-folded path
// would be looked up ignoring case component by component), and the folder they emptied goes after them.
TEST_F(Transaction, ObsoleteBackupsGoUnderTheirOwnSpellingAndTakeTheirEmptiedFolder) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\App\\Sub", nullptr));
  Write(L"C:\\App\\Sub\\X.dll", "x");
  Write(L"C:\\App\\Sub\\Y.dll", "y");
  auto store = std::make_shared<StoreDouble>(L"double");
  FileTransaction transaction({store});
  transaction.AddFile(L"C:\\App\\Sub\\X.dll", L"", Immediately, log::level::info, false);
  transaction.AddFile(L"C:\\App\\Sub\\Y.dll", L"", Immediately, log::level::info, false);
  transaction.Commit();
  EXPECT_FALSE(Exists(L"C:\\App\\Sub"));
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "old a");  // a folder that keeps a file stays
  std::vector<std::wstring> deleted;
  for (const auto& call : log::testing::calls_snapshot()) {
    const std::wstring text = call.wide.empty() ? strings::FromUtf8(call.text.data(), call.text.size()) : call.wide;
    if (text.starts_with(L"Commit: obsolete file '")) deleted.push_back(text);
  }
  ASSERT_EQ(deleted.size(), 2u);
  for (const std::wstring& line : deleted) {
    EXPECT_TRUE(line.starts_with(L"Commit: obsolete file 'C:\\App\\Sub\\plx")) << line;
    EXPECT_TRUE(line.ends_with(L".backup' was deleted.")) << line;
  }
  // The stores no longer restore anything over the deleted files.
  std::vector<std::wstring> restores;
  EXPECT_FALSE(store->find(L"C:\\App\\Sub\\X.dll", false, restores));
  EXPECT_FALSE(store->find(L"c:\\app\\sub\\y.dll", false, restores));
}

// What a commit killed before its first push or after its last one left beside the files (staged copies,
// backups) goes with the next commit over the folder, as long as no pending operation names it and no live
// transaction of the process stages it; other names stay, and a read-only backup, a second name of a file
// still in place, leaves that file read-only.
TEST_F(Transaction, TheNextCommitRemovesWhatAKilledOneLeftBesideTheFiles) {
  const std::vector<std::wstring> gone = {L"C:\\App\\plx0123456789abcdef.tmp", L"C:\\App\\plx00000000000000aa.backup",
                                          L"C:\\App\\plx00000000000000dd.backup"};
  const std::vector<std::wstring> kept = {L"C:\\App\\plx00000000000000bb.backup", L"C:\\App\\plx00000000000000cc.tmp",
                                          L"C:\\App\\plx-notes.tmp", L"C:\\Other\\plx00000000000000ee.tmp"};
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Other", nullptr));
  for (const auto* list : {&gone, &kept}) {
    for (const std::wstring& path : *list) {
      if (path != gone[2]) Write(path, "left");
    }
  }
  Write(L"C:\\App\\ro.txt", "read-only");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\ro.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateHardLinkW(gone[2].c_str(), L"C:\\App\\ro.txt", nullptr));
  auto store = std::make_shared<StoreDouble>(L"double");
  store->lookup.AddNewest(kept[0], L"C:\\App\\z.dll");  // a restore a boot still carries out
  FileTransaction live;
  live.AddFile(kept[1], L"C:\\App\\c.dll", Automatic, log::level::info, false);
  FileTransaction transaction({store});
  StageBoth(transaction, Automatic);
  transaction.Commit();
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "new a");
  for (const std::wstring& path : gone) EXPECT_FALSE(Exists(path)) << platform::to_utf8(path);
  for (const std::wstring& path : kept) EXPECT_TRUE(Exists(path)) << platform::to_utf8(path);
  EXPECT_EQ(Read(L"C:\\App\\ro.txt"), "read-only");
  EXPECT_NE(GetFileAttributesW(L"C:\\App\\ro.txt") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(Transaction, ASecondMoveOfAFileTheFirstProducesTakesTheLaterType) {
  auto store = std::make_shared<StoreDouble>(L"double");
  FileTransaction transaction({store});
  Write(L"C:\\App\\c.new", "new c");
  transaction.AddFile(L"C:\\App\\c.new", L"C:\\App\\mid.tmp", OnReboot, log::level::info, false);
  transaction.AddFile(L"C:\\App\\mid.tmp", L"C:\\App\\c.dll", Immediately, log::level::info, false);
  transaction.Commit();
  EXPECT_EQ(testing::Logged(L"LockFiles: move ('C:\\App\\mid.tmp','C:\\App\\c.dll', Immediately), type downgraded to "
                            L"OnReboot",
                            log::level::notice),
            1);
  std::vector<std::wstring> scheduled;
  EXPECT_TRUE(store->find(L"C:\\App\\mid.tmp", true, scheduled));
  EXPECT_EQ(scheduled, std::vector<std::wstring>{L"C:\\App\\c.dll"});
  EXPECT_EQ(Read(L"C:\\App\\c.new"), "new c");
}

// The extraction asks for every file whether the transaction moves it: the newest entry of the path answers,
// ignoring case, before and after the commit removes entries.
TEST_F(Transaction, FindInTransactionAnswersTheNewestEntryOfAPath) {
  auto store = std::make_shared<StoreDouble>(L"double");
  FileTransaction transaction({store});
  std::wstring found;
  EXPECT_FALSE(transaction.FindInTransaction(L"C:\\App\\a.dll", false, found));
  StageBoth(transaction, Automatic);
  transaction.AddFile(L"C:\\App\\gone.new", L"C:\\App\\c.dll", Automatic, log::level::info, false);
  transaction.AddFile(L"C:\\App\\b.new", L"C:\\App\\A.DLL", OnReboot, log::level::info, false);
  ASSERT_TRUE(transaction.FindInTransaction(L"c:\\app\\a.dll", false, found));
  EXPECT_EQ(found, L"C:\\App\\b.new");
  ASSERT_TRUE(transaction.FindInTransaction(L"C:\\APP\\B.NEW", true, found));
  EXPECT_EQ(found, L"C:\\App\\A.DLL");
  EXPECT_FALSE(transaction.FindInTransaction(L"C:\\App\\a.new\\", true, found));
  // The commit drops the entry of a missing source and then the entries it carried out.
  transaction.Commit();
  EXPECT_FALSE(transaction.FindInTransaction(L"C:\\App\\c.dll", false, found));
  EXPECT_FALSE(transaction.FindInTransaction(L"C:\\App\\b.dll", false, found));
  for (const TransactionEntry& entry : transaction.entries()) {
    ASSERT_TRUE(transaction.FindInTransaction(entry.destination, false, found));
    EXPECT_EQ(found, entry.source);
  }
  transaction.AddFile(L"C:\\App\\z.new", L"C:\\App\\b.dll", Automatic, log::level::info, false);
  ASSERT_TRUE(transaction.FindInTransaction(L"C:\\App\\B.dll", false, found));
  EXPECT_EQ(found, L"C:\\App\\z.new");
}

// The commit's flush of many files runs on several threads: every file is asked for once, whatever it is.
TEST_F(Transaction, FlushFilesAsksForEveryFileOnceAndOnlyLogsWhatItCannotFlush) {
  std::vector<std::wstring> paths;
  for (int i = 0; i < 200; ++i) {
    paths.push_back(L"C:\\App\\many" + std::to_wstring(i) + L".new");
    Write(paths.back(), "bytes " + std::to_string(i));
  }
  paths.push_back(L"C:\\App\\missing.new");
  paths.push_back(L"C:\\App");
  FlushFiles(paths);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(Read(paths[i]), "bytes " + std::to_string(i));
  // Only the missing file and the folder (no file to open) fail, each once.
  const std::vector<std::wstring> failed = testing::LinesContaining(L"Commit: FlushFileBuffers(");
  EXPECT_EQ(failed.size(), 2u);
  EXPECT_EQ(testing::Logged(L"Commit: FlushFileBuffers('C:\\App\\missing.new') has failed with code 2", log::level::debug),
            1);
  EXPECT_EQ(testing::Logged(L"Commit: FlushFileBuffers('C:\\App') has failed with code 5", log::level::debug), 1);
  // A folder flushes through a handle of its own.
  FlushFolders({L"C:\\App"});
  EXPECT_EQ(testing::LinesContaining(L"Commit: FlushFileBuffers(").size(), 2u);
}

// A commit with staged copies of its own ("plx<16 hex digits>.tmp" beside the destination) among other moves
// and deletes, as the case table stages them.
struct Staged {
  const wchar_t* source;
  const wchar_t* destination;
  ExtractType type;
  bool recorded;  // the first push holds its deletion
};
const Staged kStaged[] = {
    {L"C:\\App\\plx0123456789abcdef.tmp", L"C:\\App\\a.dll", Automatic, true},
    {L"C:\\App\\PLX5555555555555555.TMP", L"C:\\App\\h.dll", Immediately, true},
    {L"C:\\App\\plxfedcba9876543210.tmp", L"C:\\App\\added.txt", OnReboot, true},
    {L"C:\\App\\plx00000000000000aa.tmp", L"C:\\App\\more.txt", ImmediatelyOnly, true},
    {L"C:\\App\\a.new", L"C:\\App\\c.dll", Automatic, false},                          // not a staged name
    {L"C:\\App\\plx12345.tmp", L"C:\\App\\d.dll", Automatic, false},                   // too short
    {L"C:\\App\\plx0123456789abcdeg.tmp", L"C:\\App\\e.dll", Automatic, false},        // not hexadecimal
    {L"C:\\App\\plx1111111111111111.tmp.x", L"C:\\App\\f.dll", Automatic, false},      // more after the extension
    {L"C:\\Other\\plx2222222222222222.tmp", L"C:\\App\\g.dll", Automatic, false},      // another folder
    {L"C:\\App\\plx3333333333333333.tmp", L"", Automatic, false},                      // a delete
    {L"C:\\App\\b.dll", L"C:\\App\\plx4444444444444444.tmp", ImmediatelyOnly, false},  // an installed file set aside
};

class StagedCopies : public Transaction {
 protected:
  void SetUp() override {
    Transaction::SetUp();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Other", nullptr));
    for (const Staged& s : kStaged) {
      if (!Exists(s.source)) Write(s.source, "staged");
    }
  }
  void StageAll(FileTransaction& transaction) {
    for (const Staged& s : kStaged) transaction.AddFile(s.source, s.destination, s.type, log::level::info, false);
  }
  static std::vector<std::wstring> Deletions(StoreDouble& store) {
    std::vector<std::wstring> deleted;
    for (const auto& [source, destinations] : store.lookup.bySource) {
      if (std::find(destinations.begin(), destinations.end(), L"") != destinations.end()) deleted.push_back(source);
    }
    return deleted;
  }
};

// The last push never happens (as when the engine is killed): what the first push made durable is what a
// boot carries out.
TEST_F(StagedCopies, TheFirstPushRecordsTheDeletionOfEveryStagedCopyAndNothingElse) {
  auto first = std::make_shared<StoreDouble>(L"first", 2);
  auto second = std::make_shared<StoreDouble>(L"second", 2);
  FileTransaction transaction({first, second});
  StageAll(transaction);
  EXPECT_THROW(transaction.Commit(), exceptions::error);
  std::vector<std::wstring> expected;
  for (const Staged& s : kStaged) {
    if (s.recorded) expected.push_back(LowerPath(s.source));
  }
  std::sort(expected.begin(), expected.end());
  for (StoreDouble* store : {first.get(), second.get()}) {
    SCOPED_TRACE(platform::to_utf8(store->name()));
    EXPECT_EQ(store->pushes, 2);
    EXPECT_EQ(Deletions(*store), expected);
    // The restores of the backups went with them in the same push.
    std::vector<std::wstring> restores;
    EXPECT_TRUE(store->find(L"C:\\App\\a.dll", false, restores));
  }
}

TEST_F(StagedCopies, ACompletedCommitDropsTheRecordsInItsLastPush) {
  auto store = std::make_shared<StoreDouble>(L"double");
  FileTransaction transaction({store});
  StageAll(transaction);
  transaction.Commit();
  EXPECT_EQ(store->pushes, 2);
  EXPECT_EQ(Deletions(*store), std::vector<std::wstring>{});
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "staged");
  EXPECT_EQ(Read(L"C:\\App\\more.txt"), "staged");
  EXPECT_FALSE(Exists(L"C:\\App\\plx0123456789abcdef.tmp"));
  // The copy scheduled for the boot is kept for its move.
  std::vector<std::wstring> scheduled;
  ASSERT_TRUE(store->find(L"C:\\App\\plxfedcba9876543210.tmp", true, scheduled));
  EXPECT_EQ(scheduled, std::vector<std::wstring>{L"C:\\App\\added.txt"});
  EXPECT_TRUE(Exists(L"C:\\App\\plxfedcba9876543210.tmp"));
}

// A copy that a pending operation will still overwrite at the boot is kept for it (copied, not moved).
TEST_F(StagedCopies, ACopyAPendingOperationWillChangeIsNotRecorded) {
  auto store = std::make_shared<StoreDouble>(L"double", 2);
  store->lookup.AddNewest(L"C:\\App\\a.new", L"C:\\App\\plx0123456789abcdef.tmp");
  FileTransaction transaction({store});
  transaction.AddFile(L"C:\\App\\plx0123456789abcdef.tmp", L"C:\\App\\a.dll", Immediately, log::level::info, false);
  EXPECT_THROW(transaction.Commit(), exceptions::error);
  ASSERT_EQ(transaction.entries().size(), 1u);
  EXPECT_TRUE(transaction.entries()[0].keepSource);
  EXPECT_EQ(Deletions(*store), std::vector<std::wstring>{});
}

// A fresh installation replaces nothing, so it takes no backup; its copies are recorded all the same.
TEST_F(StagedCopies, ACommitWithoutBackupsStillPushesTheRecordsBeforeItsFirstMove) {
  auto store = std::make_shared<StoreDouble>(L"double", 2);
  FileTransaction transaction({store});
  transaction.AddFile(L"C:\\App\\plxfedcba9876543210.tmp", L"C:\\App\\added.txt", Automatic, log::level::info, false);
  EXPECT_THROW(transaction.Commit(), exceptions::error);
  EXPECT_EQ(Backups(), 0u);
  EXPECT_EQ(Deletions(*store), std::vector<std::wstring>{L"c:\\app\\plxfedcba9876543210.tmp"});
}

// Records that no store takes do not stop a commit that has no backup to protect.
TEST_F(StagedCopies, RecordsNoStoreTakesLeaveTheCommitToGoOn) {
  auto store = std::make_shared<StoreDouble>(L"double", 1);
  FileTransaction transaction({store});
  transaction.AddFile(L"C:\\App\\plxfedcba9876543210.tmp", L"C:\\App\\added.txt", Automatic, log::level::info, false);
  EXPECT_THROW(transaction.Commit(), exceptions::error);  // its last push is refused as well
  EXPECT_EQ(store->pushes, 2);
  EXPECT_EQ(Read(L"C:\\App\\added.txt"), "staged");
}

class TransactionOnTheMachine : public Transaction {};

// The system's pending renames behind a refusal of the commit's last push: the machine restarts with what the
// first push made durable, as after a crash.
class LastPushRefused : public IFileHelper {
 public:
  const wchar_t* name() override { return store_.name(); }
  void reload(bool force) override { store_.reload(force); }
  bool find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) override {
    return store_.find(path, by_source, out);
  }
  void add(const std::wstring& source, const std::wstring& destination) override { store_.add(source, destination); }
  void remove(const std::wstring& source, const std::wstring& destination) override {
    store_.remove(source, destination);
  }
  void push() override {
    if (++pushes_ >= 2) throw exceptions::error(1234, "push refused");
    store_.push();
  }

 private:
  PendingFileRenameOperationsHelper store_;
  int pushes_ = 0;
};

TEST_F(TransactionOnTheMachine, ARestartAfterACommitCutShortRemovesTheStagedCopies) {
  Write(L"C:\\App\\plx0123456789abcdef.tmp", "new a");
  Write(L"C:\\App\\plxfedcba9876543210.tmp", "new added");
  {
    auto store = std::make_shared<LastPushRefused>();
    FileTransaction transaction({store});
    transaction.AddFile(L"C:\\App\\plx0123456789abcdef.tmp", L"C:\\App\\a.dll", Automatic, log::level::info, true);
    transaction.AddFile(L"C:\\App\\plxfedcba9876543210.tmp", L"C:\\App\\added.txt", OnReboot, log::level::info, true);
    EXPECT_THROW(transaction.Commit(), exceptions::error);
    // Restarted before the store goes, whose end would write the last push after all.
    std::string restart;
    plx::testing::run_machine_tool("restart", &restart);
    EXPECT_NE(restart.find("plxfedcba9876543210.tmp deleted"), std::string::npos) << restart;
    EXPECT_EQ(Read(L"C:\\App\\a.dll"), "old a");
    EXPECT_FALSE(Exists(L"C:\\App\\added.txt"));
    for (const std::wstring& name : Names(L"C:\\App")) {
      EXPECT_FALSE(name.starts_with(L"plx")) << platform::to_utf8(name);
    }
  }
}


TEST_F(TransactionOnTheMachine, ALockedAutodetectEntrySendsTheWholeCommitToTheNextBoot) {
  {
    plx::testing::file_holder holder(machine().root(), "C:\\App\\b.dll", GENERIC_READ, 0);
    ASSERT_EQ(holder.status(), "ready");
    FileTransaction transaction;
    transaction.AddFile(L"C:\\App\\a.new", L"C:\\App\\a.dll", Automatic, log::level::info, true);
    transaction.AddFile(L"C:\\App\\b.new", L"C:\\App\\b.dll", Autodetect, log::level::info, true);
    transaction.Commit();
    EXPECT_TRUE(transaction.rebootNeeded);
    EXPECT_TRUE(transaction.entries().empty());
    EXPECT_EQ(Read(L"C:\\App\\a.dll"), "old a");
    EXPECT_EQ(Backups(), 0u);
  }
  std::vector<std::wstring> pending;
  ASSERT_TRUE(registry::get_multi_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                                         L"PendingFileRenameOperations", pending));
  EXPECT_EQ(pending, (std::vector<std::wstring>{L"\\??\\C:\\App\\a.new", L"!\\??\\C:\\App\\a.dll",
                                                 L"\\??\\C:\\App\\b.new", L"!\\??\\C:\\App\\b.dll"}));
  ASSERT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "new a");
  EXPECT_EQ(Read(L"C:\\App\\b.dll"), "new b");
}

TEST_F(TransactionOnTheMachine, ALockedImmediatelyOnlyEntryStaysStagedAndNeedsAReboot) {
  plx::testing::file_holder holder(machine().root(), "C:\\App\\a.dll", GENERIC_READ, 0);
  ASSERT_EQ(holder.status(), "ready");
  FileTransaction transaction;
  transaction.AddFile(L"C:\\App\\a.new", L"C:\\App\\a.dll", ImmediatelyOnly, log::level::info, true);
  transaction.AddFile(L"C:\\App\\b.new", L"C:\\App\\b.dll", Immediately, log::level::info, true);
  transaction.Commit();
  EXPECT_TRUE(transaction.rebootNeeded);
  ASSERT_EQ(transaction.entries().size(), 1u);
  EXPECT_EQ(transaction.entries()[0].type, ImmediatelyOnly);
  holder.release();
  EXPECT_EQ(Read(L"C:\\App\\a.dll"), "old a");
  EXPECT_EQ(Read(L"C:\\App\\b.dll"), "new b");
  EXPECT_EQ(Backups(), 0u);
  std::vector<std::wstring> pending;
  EXPECT_FALSE(registry::get_multi_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                                          L"PendingFileRenameOperations", pending));
}

// A destination no restart makes writable fails the commit before anything moves or is scheduled.
TEST_F(TransactionOnTheMachine, ADestinationNoRestartMakesWritableFailsTheCommitBeforeAnythingMoves) {
  const auto pending_renames = [] {
    std::vector<std::wstring> pending;
    registry::get_multi_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                               L"PendingFileRenameOperations", pending);
    return pending;
  };
  ASSERT_TRUE(CreateDirectoryW(L"C:\\App\\c.dll", nullptr));
  Write(L"C:\\App\\c.new", "new c");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Closed", nullptr));
  Write(L"C:\\App\\d.new", "new d");
  // Everyone may read the folder, nobody may add a file to it.
  ASSERT_TRUE(systools::SetFileSecurityFromSddl(L"C:\\Closed", L"D:P(A;OICI;FR;;;WD)", false));
  const struct {
    const wchar_t* source;
    const wchar_t* destination;
  } cases[] = {{L"C:\\App\\c.new", L"C:\\App\\c.dll"}, {L"C:\\App\\d.new", L"C:\\Closed\\d.dll"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.destination));
    FileTransaction transaction;
    transaction.AddFile(L"C:\\App\\a.new", L"C:\\App\\a.dll", Autodetect, log::level::info, true);
    transaction.AddFile(c.source, c.destination, Autodetect, log::level::info, true);
    try {
      transaction.Commit();
      FAIL() << "the commit ended as a success";
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), static_cast<int>(ERROR_ACCESS_DENIED));
    }
    EXPECT_FALSE(transaction.rebootNeeded);
    EXPECT_EQ(Read(L"C:\\App\\a.dll"), "old a");
    EXPECT_EQ(Read(L"C:\\App\\a.new"), "new a");
    EXPECT_EQ(Backups(), 0u);
    EXPECT_TRUE(pending_renames().empty());
  }
}

}  // namespace
}  // namespace plx::repository
