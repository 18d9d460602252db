// The commit: backups, the three loops (carry out or schedule, drop obsolete restores, push) and the end.
#include <set>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/random/random.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/transaction/file_transaction.h"
#include "system/processes/security/file_security.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "3C7D9E04", line); }

constexpr DWORD kReadDelete = 0x80010000;
constexpr DWORD kWriteDeleteAttributes = 0x40010080;
constexpr int kBackupNameDraws = 16;

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
// One query for both questions: the commit asks them of every path it touches.
bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EndsWithSys(const std::wstring& path) {
  return path.size() >= 4 && LowerPath(path.substr(path.size() - 4)) == L".sys";
}

void MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition))) {
    const DWORD error = GetLastError();
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "SetFileInformationByHandle has failed with code {}", error);
  }
}

// A hard link to `target` under a fresh "plx<16 hex digits>.backup" name beside it, the link itself claiming
// the name (an existing name is never replaced: another is drawn). Empty with the last error on failure.
std::wstring LinkBackup(const std::wstring& target) {
  const std::wstring folder = files::get_parent_directory(target);
  for (int i = 0; i < kBackupNameDraws; ++i) {
    const std::wstring name = fmt::format(L"{}\\plx{:016x}.backup", folder, crypto::random_uint64());
    if (CreateHardLinkW(name.c_str(), target.c_str(), nullptr)) return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return {};
  }
  return {};
}

// The copy of `source` over `destination` through a temporary file beside it, so that the destination (and
// a hard-link backup that shares its file) is never written in place.
bool CopyOver(const std::wstring& source, const std::wstring& destination) {
  std::wstring temporary;
  try {
    temporary = files::get_unique_file_name(files::get_parent_directory(destination), L"plx", L"tmp");
  } catch (const exceptions::detail::base& e) {
    SetLastError(static_cast<DWORD>(e.code()));
    return false;
  }
  if (files::copy_file(source, temporary, true, 10) && files::move_file(temporary, destination, true, 10)) return true;
  const DWORD error = GetLastError();
  files::delete_file(temporary, 1);
  SetLastError(error);
  return false;
}

}  // namespace

bool FileTransaction::PushStores(int level, const wchar_t* step, int& lastError) {
  bool pushed = false;
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    try {
      store->push();
      pushed = true;
      log::WriteFormatted(level, Site(__LINE__), L"{}: push({}) was successfully performed.", std::wstring(step),
                          std::wstring(store->name()));
    } catch (const exceptions::detail::base& e) {
      log::Error(Site(__LINE__), std::string_view(e.what()));
      lastError = e.code();
    }
  }
  return pushed;
}

void FileTransaction::CreateBackup(std::vector<TransactionEntry>& backups, std::vector<std::wstring>& staged) {
  backups.clear();
  RecordStagedCopies(staged);
  for (const TransactionEntry& entry : entries_) {
    const bool now = (!rebootNeeded && (entry.type == Automatic || entry.type == Autodetect)) || entry.type == Immediately;
    if (!now) continue;
    const std::wstring& target = entry.destination.empty() ? entry.source : entry.destination;
    if (!IsFile(target)) continue;
    const std::wstring backup = LinkBackup(target);
    if (backup.empty()) {
      log::Warning(Site(__LINE__), L"CreateBackup: backup file '{}' for '{}' was not created, code {}.",
                   files::get_parent_directory(target) + L"\\plx….backup", target, GetLastError());
      continue;
    }
    log::Debug(Site(__LINE__), L"CreateBackup: backup file '{}' for '{}' was created.", backup, target);
    for (const std::shared_ptr<IFileHelper>& store : stores_) {
      try {
        store->add(backup, target);
      } catch (const exceptions::detail::base& e) {
        log::Error(Site(__LINE__), L"CreateBackup: MoveFile('{}', '{}', {}) has failed with status: {}", entry.source,
                   entry.destination, std::wstring(store->name()), e.code());
      }
    }
    TransactionEntry record;
    record.type = Autodetect;
    record.source = backup;
    record.destination = target;
    backups.push_back(std::move(record));
  }
  if (backups.empty() && staged.empty()) return;
  int lastError = 0;
  if (PushStores(log::level::debug, L"CreateBackup", lastError)) return;
  ForgetStagedCopies(staged);
  // A staged copy left by a crash is only a leftover; a replaced file without its restore is lost.
  if (backups.empty()) return;
  // Nothing records the restores: the commit must not replace anything.
  for (const TransactionEntry& backup : backups) {
    files::delete_file(backup.source, 1);
    for (const std::shared_ptr<IFileHelper>& store : stores_) {
      try {
        store->remove(backup.source, backup.destination);
      } catch (const exceptions::detail::base&) {
      }
    }
  }
  backups.clear();
  throw exceptions::error(lastError, "CreateBackup: no store of pending operations could be written");
}

bool FileTransaction::TryNow(TransactionEntry& entry, bool& failed, std::set<std::wstring>& moved_into) {
  files::fs_redirection_auto redirection;
  bool ok = false;
  const std::wstring& source = entry.source;
  if (entry.destination.empty()) {
    // The common entry, a plain file deleted as the caller, goes with one call; a path that resists it (a
    // folder, gone, read-only) and every entry of a user are looked at and take their road below.
    bool deleted = !entry.user && DeleteFileW(source.c_str());
    const DWORD attributes = deleted ? FILE_ATTRIBUTE_NORMAL : GetFileAttributesW(source.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (files::remove_directory(false, source, false, 1)) {
        ok = !entry.keepSource;
        entry.done = !entry.keepSource;
        log::Info(Site(__LINE__), L"Commit: RemoveDirectory('{}') successfully performed.", source);
      } else if (GetLastError() == ERROR_DIR_NOT_EMPTY) {
        entry.directoryNotEmpty = true;
        ok = true;
      } else {
        failed = true;
        log::Warning(Site(__LINE__), L"Commit: RemoveDirectory('{}'), status: {}", source, GetLastError());
      }
      return ok;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      entry.done = true;
      return true;
    }
    if (!deleted && entry.user) {
      try {
        const systools::file_handle file = systools::open_file_for_user(source, *entry.user, kReadDelete);
        MarkForDeletion(file.get());
        deleted = true;
      } catch (const exceptions::detail::base& e) {
        log::Warning(Site(__LINE__), "Commit: {}", e.what());
        entry.type = ImmediatelyOnly;
        entry.done = true;
        failed = true;
        return false;
      }
    } else if (!deleted) {
      // The plain delete failed: files::delete_file resets the attributes (a read-only file) and retries.
      deleted = files::delete_file(source, 10);
    }
    if (deleted) {
      // A folder that still holds this file's backup is not empty: the removal after the pushes takes it.
      if (!backupTargets_.contains(LowerPath(source))) {
        const DWORD error = GetLastError();
        files::remove_directory(false, files::get_parent_directory(source), false, 1);
        SetLastError(error);
      }
      ok = !entry.keepSource;
      entry.done = !entry.keepSource;
      log::Info(Site(__LINE__), L"Commit: SuperDeleteFile('{}') successfully performed.", source);
    } else {
      failed = true;
      log::Warning(Site(__LINE__), L"Commit: SuperDeleteFile('{}'), status: {}", source, GetLastError());
    }
    return ok;
  }
  const std::wstring& destination = entry.destination;
  bool moved = false;
  if (entry.keepSource) {
    moved = CopyOver(source, destination);
  } else if (EndsWithSys(destination)) {
    moved = CopyOver(source, destination);
    if (moved) files::delete_file(source, 3);
  } else {
    // Made durable with the other moves into its folder before the last push.
    moved = files::move_file(source, destination, true, 10, false);
    if (moved) moved_into.insert(files::get_parent_directory(destination));
  }
  if (moved && entry.keepSource) {
    log::Info(Site(__LINE__), L"Commit: SuperCopyFile('{}', '{}') successfully performed.", source, destination);
    return false;
  }
  if (moved) {
    entry.done = true;
    log::Info(Site(__LINE__), L"Commit: SuperMoveFile('{}', '{}') successfully performed.", source, destination);
    return true;
  }
  failed = true;
  if (const DWORD error = GetLastError()) {
    if (entry.keepSource) {
      log::Warning(Site(__LINE__), L"Commit: SuperCopyFile('{}', '{}'), status: {}", source, destination, error);
    } else {
      log::Warning(Site(__LINE__), L"Commit: SuperMoveFile('{}', '{}'), status: {}", source, destination, error);
    }
  }
  return false;
}

void FileTransaction::Schedule(TransactionEntry& entry) {
  std::wstring accepted;
  const bool alsoParent = entry.destination.empty() && !IsFolder(entry.source);
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    try {
      store->add(entry.source, entry.destination);
      if (alsoParent) store->add(files::get_parent_directory(entry.source), L"");
      entry.done = true;
      accepted += (accepted.empty() ? L"" : L"+") + std::wstring(store->name());
    } catch (const exceptions::detail::base& e) {
      log::Error(Site(__LINE__), L"Commit: MoveFile('{}', '{}', {}) has failed with status: {}", entry.source,
                 entry.destination, std::wstring(store->name()), e.code());
    }
  }
  if (entry.done) {
    log::Info(Site(__LINE__), L"Commit: MoveFile('{}', '{}', {}) was successfully performed.", entry.source,
              entry.destination, accepted);
  }
}

void FileTransaction::CollectObsolete(const TransactionEntry& entry, ObsoleteLists& obsolete) {
  const std::wstring& path = entry.destination.empty() ? entry.source : entry.destination;
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    try {
      const std::wstring name = store->name();
      std::vector<std::wstring> found;
      if (store->find(path, false, found)) {
        for (const std::wstring& r : found) {
          store->remove(r, path);
          std::shared_ptr<void> handle;
          if (entry.user) {
            try {
              systools::file_handle file = systools::open_file_for_user(r, *entry.user, kWriteDeleteAttributes);
              handle = std::shared_ptr<void>(file.release(), [](void* h) { CloseHandle(h); });
            } catch (const exceptions::detail::base& e) {
              if (e.code() != ERROR_FILE_NOT_FOUND && e.code() != ERROR_PATH_NOT_FOUND) {
                log::Warning(Site(__LINE__), "Commit: backup file '{}' cannot be deleted for security reason ({})!", r,
                             e.what());
              }
              continue;
            }
          }
          obsolete[name].try_emplace(LowerPath(r), r, std::move(handle));
          log::Debug(Site(__LINE__), L"Commit: obsolete move ('{}' -> '{}', {}) prepared to be deleted.", r, path, name);
        }
      }
      if (!entry.destination.empty() && store->find(entry.destination, true, found)) {
        for (const std::wstring& d : found) {
          if (!d.empty()) continue;
          store->remove(entry.destination, L"");
          log::Debug(Site(__LINE__), L"Commit: obsolete move ('{}' -> '{}', {}) prepared to be deleted.",
                     entry.destination, std::wstring(), name);
        }
      }
    } catch (const exceptions::detail::base&) {
    }
  }
}

void FileTransaction::DeleteObsolete(ObsoleteLists& obsolete) {
  std::set<std::wstring> handled;
  // Lower-cased folder to its spelling: each folder that lost a file is removed once, when empty, after the
  // last of its files went (not tried again after every file).
  std::map<std::wstring, std::wstring> emptied;
  for (auto& [store, files_of_store] : obsolete) {
    for (auto& [key, file] : files_of_store) {
      auto& [path, handle] = file;
      if (!handled.insert(key).second) continue;
      // One plain call deletes the common backup; only one that resists (gone, a folder, read-only) is asked.
      const bool deleted = !handle && DeleteFileW(path.c_str());
      if (!deleted && !IsFile(path)) continue;
      if (handle) {
        try {
          MarkForDeletion(handle.get());
          log::Debug(Site(__LINE__), L"Commit: obsolete file '{}' was deleted by handle.", path);
        } catch (const exceptions::detail::base& e) {
          log::Warning(Site(__LINE__), L"Commit: obsolete file '{}' was not deleted by handle immediately, code {}", path,
                       e.code());
        }
      } else if (deleted || files::delete_file(path, 3)) {
        const std::wstring folder = files::get_parent_directory(path);
        emptied.try_emplace(LowerPath(folder), folder);
        log::Debug(Site(__LINE__), L"Commit: obsolete file '{}' was deleted.", path);
      } else {
        MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        MoveFileExW(files::get_parent_directory(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        log::Warning(Site(__LINE__),
                     L"Commit: obsolete file '{}' was not deleted immediately (switching after reboot), code {}", path,
                     GetLastError());
      }
    }
  }
  for (const auto& [key, folder] : emptied) files::remove_directory(false, folder, false, 1);
  obsolete.clear();  // closing the handles completes the deletes by handle
}

void FileTransaction::FinishEntries() {
  DropIndex();
  std::erase_if(entries_, [](const TransactionEntry& entry) { return entry.done; });
  files::fs_redirection_auto redirection;
  std::erase_if(entries_, [](const TransactionEntry& entry) {
    if (!entry.directoryNotEmpty) return false;
    const std::wstring& source = entry.source;
    if (IsFolder(source)) {
      if (files::remove_directory(false, source, false, 1)) {
        log::Info(Site(__LINE__), L"Commit: RemoveDirectory('{}') successfully performed after pushes.", source);
        return true;
      }
      const DWORD error = GetLastError();
      MoveFileExW(source.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      log::Warning(Site(__LINE__), L"Commit: RemoveDirectory('{}') after pushes, status: {}", source, error);
      return false;
    }
    if (!Exists(source)) return false;
    if (files::delete_file(source, 1)) {
      log::Info(Site(__LINE__), L"Commit: SuperDeleteFile('{}') successfully performed after pushes.", source);
      return true;
    }
    const DWORD error = GetLastError();
    MoveFileExW(source.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    log::Warning(Site(__LINE__), L"Commit: SuperDeleteFile('{}') after pushes, status: {}", source, error);
    return false;
  });
}

void FileTransaction::Commit() {
  ObsoleteLists obsolete;
  RemoveLeftovers();
  LockFiles();
  std::vector<TransactionEntry> backups;
  std::vector<std::wstring> staged;
  CreateBackup(backups, staged);
  backupTargets_.clear();
  for (const TransactionEntry& backup : backups) backupTargets_.insert(LowerPath(backup.destination));
  bool failed = rebootNeeded;

  // Nothing is moved over its destination, now or at the boot, before its bytes are on the disk.
  std::vector<std::wstring> sources;
  for (const TransactionEntry& entry : entries_) {
    if (!entry.destination.empty()) sources.push_back(entry.source);
  }
  FlushFiles(sources);
  std::set<std::wstring> moved_into;
  for (TransactionEntry& entry : entries_) {
    const bool now = (!rebootNeeded && (entry.type == Automatic || entry.type == Autodetect)) ||
                     entry.type == ImmediatelyOnly || entry.type == Immediately;
    const bool ok = now && TryNow(entry, failed, moved_into);
    if (!ok && entry.type != ImmediatelyOnly) Schedule(entry);
  }
  rebootNeeded = failed;
  // The last push drops the restores of the replaced files: the moves must be on the disk before it.
  FlushFolders(moved_into);

  backupTargets_.clear();

  for (const TransactionEntry& entry : entries_) {
    if (entry.done) CollectObsolete(entry, obsolete);
  }

  // The completed commit drops the deletion records with the restores.
  ForgetStagedCopies(staged);
  int lastError = 0;
  if (PushStores(log::level::info, L"Commit", lastError)) {
    // Only once every store has dropped their restores may the obsolete backups go.
    DeleteObsolete(obsolete);
    FinishEntries();
    return;
  }
  for (const TransactionEntry& backup : backups) files::move_file(backup.source, backup.destination, true, 1);
  throw exceptions::error(lastError, "Commit: no store of pending operations could be written");
}

}  // namespace plx::repository
