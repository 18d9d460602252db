// A store of file operations pending for the next boot: a persisted list of (source, destination) pairs, an
// empty destination meaning that the source is deleted, that a system component replays when the system
// starts. A store keeps the pairs it last read and a queue of changes that only `push` persists.
//
// Threading: one thread, the owner of the transaction that holds the store.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plx::repository {

class IFileHelper {
 public:
  virtual ~IFileHelper() = default;
  // "rvrt" or "system": the store's name in logs and the key of its obsolete-file list.
  virtual const wchar_t* name() = 0;
  // Re-reads the persisted pairs; without `force` only when none are loaded (the system's store: only when it
  // was not read yet, an absent value being an answer too).
  virtual void reload(bool force) = 0;
  // The destinations of the pairs whose source is `path` (by_source) or the sources of the pairs whose
  // destination is `path`, compared ignoring case, newest first; false when there are none. Queued changes are
  // not seen. Each path keeps the spelling the pair was added or persisted with: a case-folded path would make
  // every later file call on it match each component ignoring case.
  virtual bool find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) = 0;
  virtual void add(const std::wstring& source, const std::wstring& destination) = 0;
  virtual void remove(const std::wstring& source, const std::wstring& destination) = 0;
  // Applies the queue, makes it durable and clears it; raises plx::exceptions::error and keeps the queue
  // when it cannot.
  virtual void push() = 0;
};

// A queued change of a store.
struct PendingChange {
  std::uint8_t kind = 0;  // 0 addition, 1 removal
  std::wstring destination;
  std::wstring source;
};

// The lookup maps both stores keep: lower-cased path to the other side as spelled, newest first.
struct PendingLookup {
  std::map<std::wstring, std::vector<std::wstring>> bySource;
  std::map<std::wstring, std::vector<std::wstring>> byDestination;

  void Clear() {
    bySource.clear();
    byDestination.clear();
  }
  // Inserts the pair in front of its lists (the newest).
  void AddNewest(const std::wstring& source, const std::wstring& destination);
  // Drops the pair from both maps (every occurrence), removing keys left empty.
  void Remove(const std::wstring& source, const std::wstring& destination);
  bool Find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) const;
};

// Classic-locale lower case (ASCII letters only), the folding of every path key of the stores.
std::wstring LowerPath(const std::wstring& path);
bool SamePath(const std::wstring& a, const std::wstring& b);
// One text per case-folded (source, destination): equal exactly when SamePath holds on both sides. The
// stores key their pairs by it, so that a push finds every equal pair without a scan.
std::wstring PairKey(const std::wstring& source, const std::wstring& destination);

}  // namespace plx::repository
