// The first step of a commit: every entry's final type, and whether the transaction needs a reboot.
#include <algorithm>

#include "base/files/paths/fs_redirection.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/transaction/file_transaction.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "3C7D9E03", line); }

constexpr DWORD kDelete = 0x10000;
constexpr DWORD kAllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kOpenFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL;

// Opens and closes at once; the error of the open, 0 when it opened.
DWORD TryOpen(const std::wstring& path, DWORD access) {
  const HANDLE file = CreateFileW(path.c_str(), access, kAllSharing, nullptr, OPEN_EXISTING, kOpenFlags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  return ERROR_SUCCESS;
}

std::wstring Type(ExtractType type) { return ExtractTypeName(type); }

}  // namespace

void FileTransaction::RaiseType(TransactionEntry& entry, ExtractType other) {
  const ExtractType raised = std::max(entry.type, other);
  if (raised == entry.type) return;
  log::Notice(Site(__LINE__), L"LockFiles: move ('{}','{}', {}), type downgraded to {}", entry.source,
              entry.destination, Type(entry.type), Type(raised));
  entry.type = raised;
}

// A file of the entry is busy or will only exist after the boot; `reason` says which and why.
void FileTransaction::ResolvedToReboot(TransactionEntry& entry, const std::wstring& reason, DWORD code) {
  if (entry.type == Autodetect) {
    if (!rebootNeeded) {
      log::Notice(Site(__LINE__), L"LockFiles: {} resolved to TypeOnReboot ({}, code {})", Type(Autodetect), reason,
                  code);
    }
    rebootNeeded = true;
  } else if (entry.type != ImmediatelyOnly) {
    entry.type = OnReboot;
  }
}

// Only a busy file waits for the boot: a folder standing where the file goes, or a folder that refuses the
// new file, stays so after a restart, and the moves would never happen while the commit reported success.
void FileTransaction::RefuseIfTheBootCannotMove(const TransactionEntry& entry, DWORD destinationError) {
  DWORD code = ERROR_SUCCESS;
  std::wstring reason;
  {
    files::fs_redirection_auto redirection;
    const DWORD attributes = GetFileAttributesW(entry.destination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      code = ERROR_ACCESS_DENIED;
      reason = L"is a folder";
    } else if (destinationError == ERROR_FILE_NOT_FOUND) {
      const std::size_t slash = entry.destination.find_last_of(L'\\');
      std::wstring folder = entry.destination.substr(0, slash == std::wstring::npos ? 0 : slash);
      if (folder.size() == 2 && folder[1] == L':') folder += L'\\';  // the root, not the drive's current folder
      if (!folder.empty() && TryOpen(folder, FILE_ADD_FILE) == ERROR_ACCESS_DENIED) {
        code = ERROR_ACCESS_DENIED;
        reason = L"cannot be created in its folder";
      }
    }
  }
  if (code == ERROR_SUCCESS) return;
  log::Error(Site(__LINE__), L"LockFiles: move ('{}','{}'): the destination {}, code {}", entry.source,
             entry.destination, reason, code);
  throw exceptions::error(static_cast<int>(code), "LockFiles: a destination that no restart makes writable");
}

bool FileTransaction::LockEntry(std::size_t i, PathIndex& sourceMap, PathIndex& destinationMap) {
  TransactionEntry& entry = entries_[i];
  DWORD sourceError = ERROR_SUCCESS, destinationError = ERROR_SUCCESS;
  {
    files::fs_redirection_auto redirection;
    sourceError = TryOpen(entry.source, entry.destination.empty() ? (GENERIC_WRITE | kDelete) : kDelete);
    if (!entry.destination.empty()) destinationError = TryOpen(entry.destination, GENERIC_WRITE);
  }
  // What an earlier entry moves or deletes away is no obstacle.
  if (!entry.destination.empty() && !sourceMap.contains(LowerPath(entry.destination))) {
    RefuseIfTheBootCannotMove(entry, destinationError);
  }
  std::wstring pending;
  if (sourceError == ERROR_FILE_NOT_FOUND || sourceError == ERROR_PATH_NOT_FOUND || sourceError == ERROR_INVALID_NAME) {
    const auto produced = destinationMap.find(LowerPath(entry.source));
    if (produced != destinationMap.end()) {
      RaiseType(entry, entries_[produced->second.back()].type);
    } else if (FindInHelpers(entry.source, false, pending)) {
      ResolvedToReboot(entry, L"source '" + entry.source + L"' will exist after reboot", sourceError);
    } else if (entry.type != OnReboot) {
      log::Debug(Site(__LINE__), L"LockFiles: The item ('{}','{}') was removed from the list. Source file does not exist.",
                 entry.source, entry.destination);
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      DropIndex();
      return false;
    }
  } else if (sourceError == ERROR_ACCESS_DENIED || sourceError == ERROR_SHARING_VIOLATION) {
    ResolvedToReboot(entry, L"source '" + entry.source + L"' is not accessible", sourceError);
  } else if (((!rebootNeeded && entry.type == Autodetect) || entry.type == Immediately) &&
             FindInHelpers(entry.source, false, pending)) {
    log::Notice(Site(__LINE__), L"LockFiles: {} moved also after reboot (source '{}' will change after reboot)",
                Type(entry.type), entry.source);
    entry.keepSource = true;
  }
  if (!entry.destination.empty() && destinationError != ERROR_SUCCESS && destinationError != ERROR_FILE_NOT_FOUND) {
    const TransactionEntry* earlier = nullptr;
    if (const auto found = sourceMap.find(LowerPath(entry.destination)); found != sourceMap.end()) {
      for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
        if (!entries_[*it].destination.empty()) {
          earlier = &entries_[*it];
          break;
        }
      }
    }
    if (earlier) {
      RaiseType(entry, earlier->type);
    } else {
      ResolvedToReboot(entry, L"destination '" + entry.destination + L"' cannot be written", destinationError);
    }
  }
  sourceMap[LowerPath(entry.source)].push_back(i);
  if (!entry.destination.empty()) destinationMap[LowerPath(entry.destination)].push_back(i);
  return true;
}

void FileTransaction::LockFiles() {
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    try {
      store->reload(true);
    } catch (const exceptions::detail::base&) {
    }
  }
  PathIndex sourceMap, destinationMap;
  for (std::size_t i = 0; i < entries_.size();) {
    if (LockEntry(i, sourceMap, destinationMap)) ++i;
  }
}

}  // namespace plx::repository
