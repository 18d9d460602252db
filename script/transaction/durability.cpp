// What the commit makes durable and when: the bytes of the files it is about to move (many flushes at once,
// spread over a few threads so that the disk serves them together) and the moves themselves (one flush per
// folder moved into).
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "base/files/paths/fs_redirection.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/transaction/file_transaction.h"
#include "tasks/runnable/thread.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "3C7D9E05", line); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Below this many files a thread costs more than it saves.
constexpr std::size_t kFilesPerThread = 32;
// The flushes wait on the disk, not the processor: sixteen at once let it serve them together (a third
// faster than eight for a thousand files).
constexpr std::size_t kMaxThreads = 16;

// FlushFileBuffers of a file or (with backup semantics) a folder; false with the last error.
bool Flush(const std::wstring& path, DWORD flags) {
  // The commit moves with redirection off: the file flushed is the file moved.
  files::fs_redirection_auto redirection;
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(handle) != FALSE;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return flushed;
}

// A source that is a folder (a folder moved) has no bytes of its own to flush: not worth a warning.
void FlushOne(const std::wstring& path) {
  if (!Flush(path, FILE_ATTRIBUTE_NORMAL)) {
    log::Debug(Site(__LINE__), L"Commit: FlushFileBuffers('{}') has failed with code {}", path, GetLastError());
  }
}

}  // namespace

void FlushFiles(const std::vector<std::wstring>& paths) {
  std::atomic<std::size_t> next{0};
  const auto work = [&paths, &next] {
    for (std::size_t i = next++; i < paths.size(); i = next++) FlushOne(paths[i]);
  };
  const std::size_t helpers = std::min(kMaxThreads, paths.size() / kFilesPerThread);
  std::vector<std::shared_ptr<tasklib::thread>> threads;
  for (std::size_t i = 1; i < helpers; ++i) {
    try {
      std::shared_ptr<tasklib::thread> thread = tasklib::thread::create("commit flush", work);
      thread->start();
      threads.push_back(std::move(thread));
    } catch (const exceptions::detail::base& e) {
      // Fewer threads only make it slower.
      log::Debug(Site(__LINE__), std::string_view(e.what()));
      break;
    }
  }
  work();
  for (const std::shared_ptr<tasklib::thread>& thread : threads) thread->wait(threading::infinite);
}

void FlushFolders(const std::set<std::wstring>& folders) {
  for (const std::wstring& folder : folders) {
    if (!Flush(folder, FILE_FLAG_BACKUP_SEMANTICS)) {
      log::Warning(Site(__LINE__), L"Commit: FlushFileBuffers('{}') has failed with code {}", folder, GetLastError());
    }
  }
}

}  // namespace plx::repository
