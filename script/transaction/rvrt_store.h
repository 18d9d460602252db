// The store over the boot-time script of the suite's revert driver: one registry subkey "Mervik_<version>_<time>"
// below HKLM\SYSTEM\CurrentControlSet\services\<prefix>Rvrt\Parameters per push that adds operations, its
// "SetupOperations" holding one line per operation (MoveFile, MoveDir, DeleteFile, RemoveDir). Subkeys that
// carry "StartBootCounter" belong to the driver and are neither read nor changed.
//
// Threading: one thread, the owner of the transaction.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "script/transaction/file_helper.h"

namespace plx::repository {

class RvrtHelper : public IFileHelper {
 public:
  RvrtHelper();
  ~RvrtHelper() override;

  const wchar_t* name() override { return L"rvrt"; }
  void reload(bool force) override;
  bool find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) override;
  void add(const std::wstring& source, const std::wstring& destination) override;
  // Drops every queued change of the pair first.
  void remove(const std::wstring& source, const std::wstring& destination) override;
  void push() override;

  const std::wstring& keyPath() const { return keyPath_; }
  // Deletes the scripts of earlier runs when no revert driver is registered: nothing will ever carry them out,
  // and a run killed between its first and last push leaves one more each time. The number deleted.
  std::size_t DropScriptsWithoutDriver();

 private:
  // Applies the removals (PairKey texts) to every script subkey with one rewrite (or deletion) per changed
  // subkey.
  void RemoveLines(const std::unordered_set<std::wstring>& pairs);

  // A queued change; a later removal of its pair drops it.
  struct Queued {
    PendingChange change;
    bool dropped = false;
  };

  std::wstring keyPath_;
  std::vector<std::pair<std::wstring, std::wstring>> loaded_;  // in the order read
  // The scripts were read: a reload without force reads them no more, found or not.
  bool read_ = false;
  std::vector<Queued> queue_;
  std::unordered_map<std::wstring, std::vector<std::size_t>> queuedPairs_;  // PairKey to the queue's live changes
  PendingLookup lookup_;
};

// A script line's (source, destination), "\??\" prefixes removed; nothing for a line of no operation.
std::optional<std::pair<std::wstring, std::wstring>> ParseRevertLine(const std::wstring& line);
// The line that carries out (source, destination) as the source is now.
std::wstring RevertLine(const std::wstring& source, const std::wstring& destination);

}  // namespace plx::repository
