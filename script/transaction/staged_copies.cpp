// The staged copies of a commit: the "plx<16 hex digits>.tmp" files that the extraction and the file actions
// write beside a destination and stage for their move over it. The commit's first push records the deletion
// of each in the stores as well, so that a boot after a commit cut short removes the copies it never moved;
// the commit's last push drops those records with the restores of the backups. What a commit killed before its
// first push or after its last one left, the next commit over the same folders removes.
#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/transaction/file_transaction.h"
#include "script/transaction/rvrt_store.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "3C7D9E04", line); }

constexpr std::size_t kDigits = 16;

// "plx<16 hex digits>" and then `suffix`.
bool IsTransactionName(const std::wstring& name, const std::wstring& suffix) {
  const std::size_t prefix = 3;
  if (name.size() != prefix + kDigits + suffix.size()) return false;
  if (!SamePath(name.substr(0, prefix), L"plx") || !SamePath(name.substr(prefix + kDigits), suffix)) return false;
  return std::all_of(name.begin() + prefix, name.begin() + prefix + kDigits,
                     [](wchar_t c) { return std::iswxdigit(c) != 0; });
}

bool IsStagedName(const std::wstring& name) { return IsTransactionName(name, L".tmp"); }
bool IsBackupName(const std::wstring& name) { return IsTransactionName(name, L".backup"); }

// The files of `folder` that carry a staged copy's or a backup's name; none for a folder that cannot be read.
std::vector<std::wstring> TransactionFilesIn(const std::wstring& folder) {
  std::vector<std::wstring> found;
  try {
    files::enum_directory(folder, found, L"plx*", false, true);
  } catch (const exceptions::detail::base&) {
    return {};
  }
  std::erase_if(found, [](const std::wstring& path) {
    const std::wstring name = files::get_file_name(path);
    return !IsStagedName(name) && !IsBackupName(name);
  });
  return found;
}

// Only a copy of the transaction's own making may go at the boot: a source that is an installed file (a driver
// image set aside, a file a script moves), a copy in another folder or one that a pending operation will still
// change (keepSource) is never deleted.
bool IsStagedCopy(const TransactionEntry& entry) {
  if (entry.destination.empty() || entry.keepSource || !IsStagedName(files::get_file_name(entry.source))) return false;
  if (!SamePath(files::get_parent_directory(entry.source), files::get_parent_directory(entry.destination))) return false;
  const DWORD attributes = GetFileAttributesW(entry.source.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Deletes a leftover through a handle that shares nothing, so that a file somebody still has open (another
// writer's temporary file of the same name form) stays. A read-only one drops that attribute only for its
// deletion: a backup is another name of its target's file, which keeps it.
bool DeleteLeftover(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_BASIC_INFO info{};
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  BY_HANDLE_FILE_INFORMATION links{};
  const bool shared = GetFileInformationByHandle(file, &links) && links.nNumberOfLinks > 1;
  info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (read_only) SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  const DWORD error = GetLastError();
  info.FileAttributes = attributes;
  if (read_only && shared) SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
  CloseHandle(file);
  SetLastError(error);
  return deleted;
}

std::mutex& InFlightLock() {
  static std::mutex lock;
  return lock;
}
std::multiset<std::wstring>& InFlightNames() {
  static std::multiset<std::wstring> names;
  return names;
}

}  // namespace

InFlightCopies::InFlightCopies(InFlightCopies&& other) noexcept : names_(std::move(other.names_)) {
  other.names_.clear();
}

InFlightCopies& InFlightCopies::operator=(InFlightCopies&& other) noexcept {
  if (this != &other) {
    Release();
    names_ = std::move(other.names_);
    other.names_.clear();
  }
  return *this;
}

InFlightCopies::~InFlightCopies() { Release(); }

void InFlightCopies::Add(const std::wstring& path) {
  if (!IsStagedName(files::get_file_name(path))) return;
  const std::lock_guard<std::mutex> guard(InFlightLock());
  names_.push_back(LowerPath(path));
  InFlightNames().insert(names_.back());
}

bool InFlightCopies::Contains(const std::wstring& path) {
  const std::lock_guard<std::mutex> guard(InFlightLock());
  return InFlightNames().contains(LowerPath(path));
}

void InFlightCopies::Release() noexcept {
  if (names_.empty()) return;
  const std::lock_guard<std::mutex> guard(InFlightLock());
  for (const std::wstring& name : names_) {
    if (const auto found = InFlightNames().find(name); found != InFlightNames().end()) InFlightNames().erase(found);
  }
  names_.clear();
}

void FileTransaction::RecordStagedCopies(std::vector<std::wstring>& staged) {
  staged.clear();
  for (const TransactionEntry& entry : entries_) {
    if (!IsStagedCopy(entry)) continue;
    for (const std::shared_ptr<IFileHelper>& store : stores_) {
      try {
        store->add(entry.source, L"");
      } catch (const exceptions::detail::base& e) {
        log::Error(Site(__LINE__), L"CreateBackup: DeleteFile('{}', {}) has failed with status: {}", entry.source,
                   std::wstring(store->name()), e.code());
      }
    }
    staged.push_back(entry.source);
  }
  if (!staged.empty()) {
    log::Debug(Site(__LINE__), L"CreateBackup: {} staged copies recorded for deletion at the next boot.",
               staged.size());
  }
}

void FileTransaction::ForgetStagedCopies(std::vector<std::wstring>& staged) {
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    for (const std::wstring& source : staged) {
      try {
        store->remove(source, L"");
      } catch (const exceptions::detail::base&) {
      }
    }
  }
  staged.clear();
}

void FileTransaction::RemoveLeftovers() {
  std::map<std::wstring, std::wstring> folders;  // lower-cased to as spelled
  std::set<std::wstring> own;                    // this transaction's sources, lower-cased
  for (const TransactionEntry& entry : entries_) {
    own.insert(LowerPath(entry.source));
    const std::wstring folder = files::get_parent_directory(entry.destination.empty() ? entry.source : entry.destination);
    if (!folder.empty()) folders.try_emplace(LowerPath(folder), folder);
  }
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    try {
      if (auto* revert = dynamic_cast<RvrtHelper*>(store.get())) {
        if (const std::size_t dropped = revert->DropScriptsWithoutDriver()) {
          log::Info(Site(__LINE__), L"Commit: {} revert scripts without a revert driver were deleted.", dropped);
        }
      }
      store->reload(false);
    } catch (const exceptions::detail::base& e) {
      log::Warning(Site(__LINE__), L"Commit: the store {} was not read: {}", std::wstring(store->name()), e.code());
      return;  // what a store may still name is unknown: nothing is deleted
    }
  }
  for (const auto& [key, folder] : folders) {
    for (const std::wstring& path : TransactionFilesIn(folder)) {
      if (own.contains(LowerPath(path)) || InFlightCopies::Contains(path)) continue;
      // A pending operation (a boot-time restore or deletion) still names it: the boot deals with it.
      bool named = false;
      for (const std::shared_ptr<IFileHelper>& store : stores_) {
        std::vector<std::wstring> found;
        try {
          named = named || store->find(path, true, found) || store->find(path, false, found);
        } catch (const exceptions::detail::base&) {
          named = true;  // unknown: left alone
        }
      }
      if (named) continue;
      if (DeleteLeftover(path)) {
        log::Info(Site(__LINE__), L"Commit: '{}', left by an earlier commit, was deleted.", path);
      } else {
        log::Warning(Site(__LINE__), L"Commit: '{}', left by an earlier commit, was not deleted, code {}.", path,
                     GetLastError());
      }
    }
  }
}

}  // namespace plx::repository
