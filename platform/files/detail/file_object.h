// The handle object of an open file or folder, and the one place files are opened: CreateFileW, CopyFileW
// and the other path operations all open through open_file so that access rules, read-only enforcement and
// share modes are the same everywhere.
//
// Other families' objects that ReadFile/WriteFile must serve (pipes, devices) implement stream_object.
//
// Thread safety: the descriptor and key are fixed after opening; `lock` guards the mutable state below it.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/detail/fd_object.h"
#include "platform/files/detail/file_resolve.h"
#include "platform/files/detail/file_share.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/files/detail/stream_object.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::platform::detail {

struct lock_range {
  std::uint64_t offset;
  std::uint64_t length;
  bool exclusive;
};

class file_object : public object, public fd_object {
 public:
  ~file_object() override;
  object_kind kind() const override { return object_kind::file; }
  int host_fd() const override { return fd; }

  int fd = -1;
  bool directory = false;
  bool link = false;           // opened on a symbolic link itself (FILE_FLAG_OPEN_REPARSE_POINT)
  DWORD flags = 0;             // FILE_FLAG_* given at open
  DWORD share = 0;
  file_key key;
  wchar_t drive = L'C';
  std::shared_ptr<kernel_mapping> kernel;
  std::uint64_t share_id = 0;
  std::atomic<bool> delete_pending{false};
  // Marked with POSIX semantics: the name goes when this handle closes, whatever other handles remain.
  std::atomic<bool> posix_delete{false};
  std::atomic<bool> archive_marked{false};

  std::mutex lock;
  std::vector<lock_range> locks;  // byte-range locks this handle holds, in the order taken
  // The host takes an exclusive lock only through a descriptor open for writing, and a descriptor that only
  // reads is what lets a program image be started: a handle without write access keeps its exclusive locks on
  // a second description of the file, open for writing, made at the first and closed with the handle. -1 while
  // there is none (always, for a handle whose own descriptor writes). Set once, under `lock`.
  std::atomic<int> lock_fd{-1};
  // The descriptor of this handle's exclusive locks: the host's view through it leaves them out.
  int exclusive_lock_fd() const {
    const int w = lock_fd.load();
    return w >= 0 ? w : fd;
  }

  // Where the file is now on the host (follows renames made by anyone), or empty once it was deleted.
  std::filesystem::path host_path() const;
  // The Windows path of host_path().
  std::wstring windows_path() const;
  bool overlapped() const { return flags & FILE_FLAG_OVERLAPPED; }
};

// The file object of a handle; nullptr with ERROR_INVALID_HANDLE for anything else.
std::shared_ptr<file_object> lookup_file(HANDLE handle);

// Generic rights mapped onto file rights; MAXIMUM_ALLOWED becomes everything a file grants.
ACCESS_MASK map_file_access(ACCESS_MASK desired);

struct open_request {
  ACCESS_MASK access = 0;  // specific rights (map_file_access already applied)
  DWORD share = 0;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags_and_attributes = 0;
};

struct open_result {
  std::shared_ptr<file_object> file;
  bool existed = false;  // an existing file was opened (or overwritten)
};

// Sets the times that are given and neither 0, -1 nor -2 (Windows' "leave alone", "stop updating" and
// "resume updating" values); ERROR_INVALID_PARAMETER, changing nothing, for any other negative time.
DWORD set_file_times(file_object& f, const std::uint64_t* creation, const std::uint64_t* access,
                     const std::uint64_t* write);

// Sets the end of an open file for `api`: a growth is first claimed from the drive's free bytes (ERROR_DISK_FULL
// changes nothing), a shrink given back. `api` names the change for the fault points; nullptr is none.
DWORD resize_handle_file(file_object& f, std::uint64_t size, const char* api);

// Opens a resolved drive path. Returns ERROR_SUCCESS or the Windows error.
DWORD open_file(const resolved_path& path, const open_request& req, open_result& out);

}  // namespace plx::platform::detail
