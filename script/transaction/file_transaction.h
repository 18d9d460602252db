// The file transaction of install scripts: staged file operations (a file moved over its final name, a
// path deleted) that a commit carries out now where it can and hands the rest to the stores of operations
// pending for the next boot. Before it replaces or deletes anything the commit takes hard-link backups and
// records their restore in the same stores, so that a commit cut short by a crash is undone at the next
// boot; when no store can be written it restores the backups itself and fails. The same first push records
// the deletion of the transaction's staged copies ("plx….tmp" beside their destination), so that such a boot
// also removes the copies the commit never moved; the last push drops those records again. What a commit
// killed before its first push or after its last one leaves, the next commit over the same folders removes.
//
// Threading: one thread at a time; no lock. The stores guard what they share with other processes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/transaction/file_helper.h"
#include "platform/base/types.h"
#include "system/processes/security/sid.h"

namespace plx::repository {

// When a staged operation runs; a higher value is later.
enum ExtractType : std::int32_t {
  ImmediatelyOnly = 1,
  Immediately = 2,
  Automatic = 3,
  Autodetect = 4,
  OnReboot = 5,
};

// "ImmediatelyOnly" … "OnReboot"; an empty text for any other value.
const wchar_t* ExtractTypeName(std::int32_t type);

struct TransactionEntry {
  ExtractType type = Automatic;
  std::wstring source;
  std::wstring destination;  // empty: the source is deleted
  bool done = false;
  bool keepSource = false;
  bool directoryNotEmpty = false;
  std::optional<systools::Sid> user;
};

// The staged copies of this process's live transactions: the clean-up of an earlier run's leftovers never
// takes one of them. Released when the holder goes.
class InFlightCopies {
 public:
  InFlightCopies() = default;
  InFlightCopies(InFlightCopies&& other) noexcept;
  InFlightCopies& operator=(InFlightCopies&& other) noexcept;
  ~InFlightCopies();

  void Add(const std::wstring& path);
  static bool Contains(const std::wstring& path);

 private:
  void Release() noexcept;
  std::vector<std::wstring> names_;  // lower-cased
};

class FileTransaction {
 public:
  // One store of the system's pending renames.
  FileTransaction();
  // For tests: the given stores, in the order they are asked and pushed.
  explicit FileTransaction(std::vector<std::shared_ptr<IFileHelper>> stores);
  FileTransaction(FileTransaction&&) noexcept = default;
  FileTransaction& operator=(FileTransaction&&) noexcept = default;

  void AddFile(const std::wstring& source, const std::wstring& destination, ExtractType type, int logLevel,
               bool clearAttributes, std::optional<systools::Sid> user = std::nullopt);
  bool FindInTransaction(const std::wstring& path, bool bySource, std::wstring& out) const;
  bool FindInHelpers(const std::wstring& path, bool bySource, std::wstring& out);
  // Puts a fresh boot-time revert store in front of the stores (replacing an earlier one).
  void EnableBootTimeRevert();
  // Locks, backs up and carries out the entries. Raises plx::exceptions::error with the last push error when
  // no store could be pushed (after moving every backup back over its target), and before anything is
  // replaced when no store could record the backups.
  void Commit();

  const std::vector<TransactionEntry>& entries() const { return entries_; }
  const std::vector<std::shared_ptr<IFileHelper>>& stores() const { return stores_; }

  bool rebootNeeded = false;

 private:
  // Per store name: lower-cased path of a file made obsolete by the commit, to the path as the store spells it
  // with a handle open for its deletion or none.
  using ObsoleteFile = std::pair<std::wstring, std::shared_ptr<void>>;
  using ObsoleteLists = std::map<std::wstring, std::map<std::wstring, ObsoleteFile>>;
  using PathIndex = std::map<std::wstring, std::vector<std::size_t>>;

  void LockFiles();
  // False when the entry was removed from the transaction.
  bool LockEntry(std::size_t i, PathIndex& sourceMap, PathIndex& destinationMap);
  void RaiseType(TransactionEntry& entry, ExtractType other);
  void ResolvedToReboot(TransactionEntry& entry, const std::wstring& reason, DWORD code);
  void RefuseIfTheBootCannotMove(const TransactionEntry& entry, DWORD destinationError);
  // Takes the backups and pushes their restores with the deletion records of the staged copies (`staged`).
  void CreateBackup(std::vector<TransactionEntry>& backups, std::vector<std::wstring>& staged);
  // Queues in every store the deletion of each staged copy, to be undone by ForgetStagedCopies.
  void RecordStagedCopies(std::vector<std::wstring>& staged);
  void ForgetStagedCopies(std::vector<std::wstring>& staged);
  // Before anything else of a commit: deletes what a killed commit of an earlier run left in the folders this
  // one touches (its staged copies and backups that no store names any more) and the revert scripts that no
  // driver will carry out.
  void RemoveLeftovers();
  // Pushes every store in order, logging each success at `level`; false when none was pushed.
  bool PushStores(int level, const wchar_t* step, int& lastError);
  // Adds the folder of a file moved without write-through to `moved_into`.
  bool TryNow(TransactionEntry& entry, bool& failed, std::set<std::wstring>& moved_into);
  void Schedule(TransactionEntry& entry);
  void CollectObsolete(const TransactionEntry& entry, ObsoleteLists& obsolete);
  // After the last push: deletes the files whose restores the stores dropped.
  void DeleteObsolete(ObsoleteLists& obsolete);
  void FinishEntries();
  // The entries' lower-cased paths to their positions, oldest first: the extraction asks for every file it
  // stages whether the transaction already moves it. Built up to `indexed_` entries; a removal of entries
  // drops it.
  void CatchUpIndex() const;
  void DropIndex();

  std::vector<std::shared_ptr<IFileHelper>> stores_;
  std::vector<TransactionEntry> entries_;
  // During the commit's first loop: the lower-cased targets that got a backup beside them.
  std::unordered_set<std::wstring> backupTargets_;
  mutable std::unordered_map<std::wstring, std::vector<std::size_t>> bySource_;
  mutable std::unordered_map<std::wstring, std::vector<std::size_t>> byDestination_;
  mutable std::size_t indexed_ = 0;
  InFlightCopies inFlight_;
};

// Makes the files' content durable (FlushFileBuffers of each, on several threads when there are many), so
// that a move of one over its destination never outlives its bytes; a file that cannot be flushed is logged
// and left to its move.
void FlushFiles(const std::vector<std::wstring>& paths);
// Makes the moves into each folder durable: one flush of the folder for all of them.
void FlushFolders(const std::set<std::wstring>& folders);

}  // namespace plx::repository
