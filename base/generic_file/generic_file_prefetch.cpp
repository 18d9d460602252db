// Read-ahead of mapped content: through the self-protection driver when it is there and answers, else through
// the system's prefetch of virtual memory.
#include <algorithm>
#include <atomic>

#include "base/generic_file/generic_file.h"
#include "base/generic_file/window_geometry.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "platform/windows.h"

namespace plx::root {
namespace {

constexpr DWORD k_driver_read_ahead = 0xB2D601C0;
constexpr ULONGLONG k_small_range = 32768;
constexpr DWORD k_most_ranges = 8;

std::atomic<bool> driver_switched_off{false};

// The request the self-protection driver reads ahead from: the file handle and one range of it.
struct read_ahead_request {
  ULONGLONG handle;
  ULONGLONG offset;
  ULONGLONG length;
};

struct memory_range_entry {
  void* address;
  SIZE_T bytes;
};

}  // namespace

bool CGenericFile::DriverReadAheadSwitchedOff() { return driver_switched_off.load(); }
void CGenericFile::ResetDriverReadAhead() { driver_switched_off = false; }

DWORD CGenericFile::Prefetch(const range* ranges, DWORD count) {
  if (memory_block_ || is_range() || (strategy_ & (strategy_private_buffer | strategy_whole_content)) || !window_) {
    return last_error_ = ERROR_CALL_NOT_IMPLEMENTED;
  }
  if (read_ahead_done_) return last_error_ = ERROR_ALREADY_EXISTS;
  const range whole{0, size_};
  if (!ranges || count == 0) {
    ranges = &whole;
    count = 1;
  }
  const range& first = ranges[0];
  if (first.length <= k_small_range) return last_error_ = ERROR_SUCCESS;
  const ULONGLONG page = window_geometry::page_size();
  const ULONGLONG reach = (first.offset + first.length) / page * page;
  if (first.offset < page && reach + k_small_range >= size_) read_ahead_done_ = true;

  const HANDLE device = SelfProtectionDevice();
  if (device != INVALID_HANDLE_VALUE && device != nullptr && !driver_switched_off) {
    read_ahead_request request{ULONGLONG(reinterpret_cast<ULONG_PTR>(Handle())), first.offset, first.length};
    DWORD returned = 0;
    if (DeviceIoControl(device, k_driver_read_ahead, &request, sizeof request, nullptr, 0, &returned, nullptr)) {
      return last_error_ = ERROR_SUCCESS;
    }
    if (GetLastError() == ERROR_NOT_SUPPORTED) driver_switched_off = true;
  }

  if (!NtImports.PrefetchVirtualMemory) return last_error_ = ERROR_CALL_NOT_IMPLEMENTED;
  memory_range_entry entries[k_most_ranges];
  DWORD used = 0;
  const ULONGLONG window_end = window_start_ + window_length_;
  for (DWORD i = 0; i < count && used < k_most_ranges; ++i) {
    const ULONGLONG from = std::max(ranges[i].offset, window_start_);
    const ULONGLONG to = std::min(ranges[i].offset + ranges[i].length, window_end);
    if (from >= to) continue;
    entries[used++] = {window_ + (from - window_start_), SIZE_T(to - from)};
  }
  if (used == 0 || (used == 1 && entries[0].bytes <= k_small_range)) return last_error_ = ERROR_SUCCESS;
  if (!NtImports.PrefetchVirtualMemory(GetCurrentProcess(), used, entries, 0)) return last_error_ = GetLastError();
  return last_error_ = ERROR_SUCCESS;
}

}  // namespace plx::root
