// The simulated USN tracker device: marks of files and the answers about them.
#include "platform/volumes/device_usn_tracker.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/files/detail/file_object.h"
#include "platform/files/detail/paths.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace plx::platform {

namespace {

// Answers the tracker's mark and query requests from the state of the host files. io_control
// checks and records a request, lets a failure set by the test take precedence, and leaves the
// file work to answer, which relies on lock_ being held by its caller. Marks are keyed by device
// and inode, so a file marked by handle can be queried by path and the other way round.
std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The host file a native path names: "\Device\HarddiskVolume<N>\rest" is drive N on the machine.
bool stat_native_path(const std::wstring& path, struct stat& st) {
  const std::wstring prefix = L"\\Device\\HarddiskVolume";
  if (path.size() <= prefix.size() || !iequals(path.substr(0, prefix.size()), prefix)) return false;
  std::size_t at = prefix.size();
  // The bound of 100 ends the digit loop before the int can overflow: 9999 stops at 999, which the
  // range check then refuses.
  int volume = 0;
  while (at < path.size() && path[at] >= L'0' && path[at] <= L'9' && volume < 100) volume = volume * 10 + (path[at++] - L'0');
  if (volume < 1 || volume > 26 || (at < path.size() && path[at] != L'\\')) return false;
  // Volume 3 becomes C:, so \Device\HarddiskVolume3\a.txt turns into C:\a.txt. A path that ends
  // after the number means the drive's root.
  std::wstring windows{static_cast<wchar_t>(L'A' + volume - 1), L':'};
  windows += at < path.size() ? path.substr(at) : std::wstring(L"\\");
  detail::host_path host;
  if (detail::windows_to_host(windows, host) != ERROR_SUCCESS || !host.exists) return false;
  return ::lstat(host.path.c_str(), &st) == 0;
}

}  // namespace

void usn_tracker_device::refuse_open(DWORD error) {
  std::lock_guard<std::mutex> g(lock_);
  open_error_ = error;
}

void usn_tracker_device::fail(DWORD code, DWORD error) {
  std::lock_guard<std::mutex> g(lock_);
  if (error) {
    failures_[code] = error;
  } else {
    failures_.erase(code);
  }
}

std::vector<usn_tracker_device::request> usn_tracker_device::requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

int usn_tracker_device::opens() const {
  std::lock_guard<std::mutex> g(lock_);
  return opens_;
}

DWORD usn_tracker_device::open(DWORD, DWORD) {
  std::lock_guard<std::mutex> g(lock_);
  // A refused open is not counted in opens_.
  if (open_error_) return open_error_;
  ++opens_;
  return ERROR_SUCCESS;
}

DWORD usn_tracker_device::io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                                     DWORD& bytes_returned) {
  bytes_returned = 0;
  const bool by_handle = code == k_mark_by_handle || code == k_query_by_handle;
  const bool by_path = code == k_mark_by_path || code == k_query_by_path;
  if (!by_handle && !by_path) return ERROR_INVALID_FUNCTION;
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  // A handle request is exactly four 32-bit words. A path request needs the two parameters and at
  // least the terminator, 10 bytes, and an even size because the path is made of 16-bit units.
  if (!bytes || in_size < 8 || (by_handle && in_size != 16) || (by_path && (in_size < 10 || in_size % 2))) {
    return ERROR_INVALID_PARAMETER;
  }
  request r{code, 0, 0, 0, {}};
  std::memcpy(&r.first, bytes, 4);
  std::memcpy(&r.second, bytes + 4, 4);
  if (by_handle) {
    std::memcpy(&r.handle, bytes + 8, 4);
  } else {
    if (bytes[in_size - 1] || bytes[in_size - 2]) return ERROR_INVALID_PARAMETER;  // not terminated
    // The 10 bytes left out are the two parameters and the terminator: an input of 14 bytes holds
    // a path of 2 characters. An input of 10 gives an empty path, which later ends in
    // ERROR_FILE_NOT_FOUND.
    r.path = from_utf16le(bytes + 8, in_size - 10);
  }
  std::lock_guard<std::mutex> g(lock_);
  // Recorded before the outcome is known, so requests() also shows requests that fail further
  // down, but not the malformed ones refused above.
  requests_.push_back(r);
  if (const auto f = failures_.find(code); f != failures_.end()) return f->second;
  // Checked before answer runs, so a mark is not set when its reply has no room.
  if (!out || out_size < k_output_size) return ERROR_INSUFFICIENT_BUFFER;
  std::uint32_t result = 0;
  if (const DWORD error = answer(code, r, result)) return error;
  std::memset(out, 0, k_output_size);
  std::memcpy(out, &result, 4);
  bytes_returned = k_output_size;
  return ERROR_SUCCESS;
}

DWORD usn_tracker_device::answer(DWORD code, const request& r, std::uint32_t& result) {
  struct stat st {};
  if (code == k_mark_by_handle || code == k_query_by_handle) {
    // The 32-bit value is sign-extended to pointer width, so 0xFFFFFFFF becomes the handle -1 and
    // not a large positive number.
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(r.handle)));
    const auto file = detail::lookup_handle_as<detail::file_object>(handle);
    if (!file || ::fstat(file->fd, &st) != 0) return ERROR_INVALID_HANDLE;
  } else if (!stat_native_path(r.path, st)) {
    return ERROR_FILE_NOT_FOUND;
  }
  const identity id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  const stamp now{static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
  if (code == k_mark_by_handle || code == k_mark_by_path) {
    // Marking a file again replaces its earlier stamp.
    marks_[id] = now;
    result = 1;
    return ERROR_SUCCESS;
  }
  const auto mark = marks_.find(id);
  // A query leaves the mark alone, so later queries still compare with the state at marking time.
  result = mark == marks_.end() ? k_unmarked : mark->second == now ? k_unchanged : k_changed;
  return ERROR_SUCCESS;
}

}  // namespace plx::platform
