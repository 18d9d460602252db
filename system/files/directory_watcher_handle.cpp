// The watcher's directory handle and its one overlapped change read.
#include "base/log/front_end.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "system/files/directory_watcher.h"

namespace plx::files {
namespace {

constexpr const char* k_component = "files";
constexpr const char* k_source = "7B2E6D10";
constexpr ULONG_PTR k_status_pending = 0x103;

}  // namespace

HANDLE directory_watcher::open_directory(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
}

bool directory_watcher::open_path_handle() {
  if (handle_ != INVALID_HANDLE_VALUE) return true;
  log::Debug(log::LogSite(k_component, k_source, __LINE__), "Preparing direct directory handle");
  HANDLE opened = open_directory(path_);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (!open_failure_reported_) {
      log::Warning(log::LogSite(k_component, k_source, __LINE__),
                   "Unable to open path handle '{}' to watch changes, failed due to code {}", path_, error);
      open_failure_reported_ = true;
    }
    return false;
  }
  install_handle(opened);
  return true;
}

void directory_watcher::install_handle(HANDLE handle) {
  cancel_io();
  handle_ = handle;
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = event_;
  pending_ = false;
}

bool directory_watcher::read_changes(DWORD filter) {
  if (pending_) {
    if (overlapped_.Internal == k_status_pending) {
      log::Warning(log::LogSite(k_component, k_source, __LINE__),
                   "Overlapped IO not completed before queueing another event watcher.");
      return false;
    }
    DWORD ignored = 0;
    GetOverlappedResult(handle_, &overlapped_, &ignored, TRUE);
  }
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = event_;
  pending_ = false;
  pending_ = ReadDirectoryChangesW(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), FALSE, filter,
                                   nullptr, &overlapped_, nullptr) != FALSE;
  return pending_;
}

void directory_watcher::cancel_io() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  if (pending_) {
    if (overlapped_.Internal == k_status_pending) {
      log::Debug(log::LogSite(k_component, k_source, __LINE__), "Canceling pending IO");
      if (!CancelIoEx(handle_, &overlapped_) && GetLastError() != ERROR_NOT_FOUND)
        log::Warning(log::LogSite(k_component, k_source, __LINE__), "Failed to cancel IO with error {}",
                     GetLastError());
    }
    DWORD ignored = 0;
    if (!GetOverlappedResult(handle_, &overlapped_, &ignored, TRUE) && GetLastError() != ERROR_OPERATION_ABORTED)
      log::Warning(log::LogSite(k_component, k_source, __LINE__),
                   "Cleanup - Failed to sync with cancelation IO with error {}", GetLastError());
  }
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace plx::files
