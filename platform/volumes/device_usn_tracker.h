// The suite's USN tracker device as the machine simulates it ("\\.\USNTracker", or with a brand prefix, as
// a test registers it): it keeps a mark per file and tells whether a marked file is still the file that
// was marked (same file, same size, same write and change times).
//
// Requests (METHOD_BUFFERED, any access; outputs are 48 bytes, the first 32 bits the answer):
//   k_mark_by_path, k_query_by_path:     u32 first, u32 second parameter, then the native path
//                                        ("\Device\HarddiskVolume<N>\...") as NUL-terminated UTF-16
//   k_mark_by_handle, k_query_by_handle: u32 first, u32 second parameter, u32 file handle of the calling
//                                        process, u32 0
// A mark answers 1. A query answers k_unmarked, k_unchanged or k_changed. Errors: ERROR_INVALID_PARAMETER for
// a malformed input, ERROR_INSUFFICIENT_BUFFER for an output under 48 bytes, ERROR_INVALID_HANDLE for a
// handle that is no open file, ERROR_FILE_NOT_FOUND for a path that names no file. The parameters are
// recorded, not interpreted.
//
// Thread safety: requests may come from any thread; the device guards its marks.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/services/devices/devices.h"

namespace plx::platform {

class usn_tracker_device : public simulated_device {
 public:
  static constexpr DWORD k_mark_by_path = 0x2A7C0004;
  static constexpr DWORD k_mark_by_handle = 0x2A7C0008;
  static constexpr DWORD k_query_by_path = 0x2A7C000C;
  static constexpr DWORD k_query_by_handle = 0x2A7C0010;
  static constexpr DWORD k_output_size = 48;
  static constexpr std::uint32_t k_unmarked = 0;
  static constexpr std::uint32_t k_unchanged = 1;
  static constexpr std::uint32_t k_changed = 2;

  struct request {
    DWORD code;
    std::uint32_t first, second;
    std::uint32_t handle;  // handle forms
    std::wstring path;     // path forms
  };

  // Every later open fails with `error` (0: accepted again).
  void refuse_open(DWORD error);
  // Every later request with `code` fails with `error` (0: answered again).
  void fail(DWORD code, DWORD error);
  std::vector<request> requests() const;
  int opens() const;

  DWORD open(DWORD desired_access, DWORD share_mode) override;
  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override;

 private:
  // A file's identity and the state it was marked in.
  using identity = std::pair<std::uint64_t, std::uint64_t>;         // device, inode
  using stamp = std::tuple<std::uint64_t, std::int64_t, std::int64_t>;  // size, write and change times (ns)
  DWORD answer(DWORD code, const request& r, std::uint32_t& result);

  mutable std::mutex lock_;
  std::map<identity, stamp> marks_;
  std::unordered_map<DWORD, DWORD> failures_;
  std::vector<request> requests_;
  DWORD open_error_ = 0;
  int opens_ = 0;
};

}  // namespace plx::platform
