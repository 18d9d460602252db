// The USN tracker requests and the cached device handle.
#include "base/root/tracker/usn_tracker.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/root/brand.h"
#include "base/root/files/final_path.h"
#include "base/root/levels_state.h"
#include "base/root/queries/query_errors.h"
#include "base/root/queries/system_queries.h"
#include "platform/objects/critical_sections.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/base/wide.h"

namespace plx::root {

namespace {

constexpr std::uint32_t kFirstParameter = 0;
constexpr std::uint32_t kSecondParameter = 0x80000000;
constexpr DWORD kAnswerSize = 48;
// Bit 1 of a record's flags: the generic file's record carries no file handle of its own.
constexpr std::uint8_t kRecordNotAFile = 0x2;

DWORD open_tracker_device(HANDLE& device) {
  wchar_t name[17];
  MakeBrandedName(BrandPrefix(), name, 17, L"USNTracker");
  device = INVALID_HANDLE_VALUE;
  return OpenDevice(&device, name);
}

DWORD send(HANDLE device, DWORD code, const std::vector<std::uint8_t>& input, DWORD* answer) {
  std::uint8_t output[kAnswerSize] = {};
  DWORD returned = 0;
  OVERLAPPED overlapped{};
  if (!DeviceIoControl(device, code, const_cast<std::uint8_t*>(input.data()), static_cast<DWORD>(input.size()),
                       output, kAnswerSize, &returned, &overlapped)) {
    return GetLastError();
  }
  if (answer) std::memcpy(answer, output, sizeof *answer);
  return 0;
}

std::vector<std::uint8_t> parameters() {
  std::vector<std::uint8_t> input(8);
  std::memcpy(input.data(), &kFirstParameter, 4);
  std::memcpy(input.data() + 4, &kSecondParameter, 4);
  return input;
}

DWORD request(HANDLE device, const UsnTrackerTarget* target, bool mark, DWORD* answer) {
  if (answer) *answer = 0;
  if (!target) return k_error_bad_arguments;
  FileHandleRecord* record = target->record;
  if (record && record->kind >= 2 && (record->flags & kRecordNotAFile)) return ERROR_INVALID_HANDLE;

  // Find something to name the file by: an open record, else its native path.
  FileHandleRecord* opened = nullptr;
  std::unique_ptr<wchar_t[]> computed;
  const wchar_t* native = target->native_path;
  if (!record && !native) {
    if (!target->path) return k_error_bad_arguments;
    if (OpenFileLong(target->path, kOpenRead | kOpenShareAll | kOpenDriverFallback | kOpenBackup, &opened) == 0) {
      record = opened;
    } else {
      if (const DWORD error = GetFinalPathNameAlloc(target->path, computed)) return error;
      native = computed.get();
    }
  }

  HANDLE own_device = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  if (!device || device == INVALID_HANDLE_VALUE) {
    error = open_tracker_device(own_device);
    device = own_device;
  }
  if (error == 0) {
    try {
      std::vector<std::uint8_t> input = parameters();
      DWORD code;
      if (record) {
        const std::uint32_t handle = record->not_a_handle ? 0xFFFFFFFF : record->handle;
        const std::uint32_t zero = 0;
        input.resize(16);
        std::memcpy(input.data() + 8, &handle, 4);
        std::memcpy(input.data() + 12, &zero, 4);
        code = mark ? kUsnMarkByHandle : kUsnQueryByHandle;
      } else {
        const std::vector<std::uint8_t> text = plx::platform::to_utf16le(native);
        input.insert(input.end(), text.begin(), text.end());
        input.push_back(0);
        input.push_back(0);
        code = mark ? kUsnMarkByPath : kUsnQueryByPath;
      }
      error = send(device, code, input, answer);
    } catch (const std::bad_alloc&) {
      error = ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  if (own_device != INVALID_HANDLE_VALUE) CloseHandle(own_device);
  CloseFile(opened);
  if (error && answer) *answer = 0;
  return error;
}

}  // namespace

HANDLE GetUsnTrackerDevice() {
  using namespace levels;
  static_assert(std::atomic<bool>::is_always_lock_free);
  if (!std::atomic_ref<bool>(tracker_open_attempted).load(std::memory_order_acquire)) {
    if (tracker_lock) EnterCriticalSection(tracker_lock);
    if (!std::atomic_ref<bool>(tracker_open_attempted).load(std::memory_order_relaxed)) {
      HANDLE device = INVALID_HANDLE_VALUE;
      open_tracker_device(device);
      tracker_device = device;
      std::atomic_ref<bool>(tracker_open_attempted).store(true, std::memory_order_release);
    }
    if (tracker_lock) LeaveCriticalSection(tracker_lock);
  }
  return tracker_device == INVALID_HANDLE_VALUE ? nullptr : tracker_device;
}

DWORD UsnTrackerMark(HANDLE device, const UsnTrackerTarget* target) { return request(device, target, true, nullptr); }

DWORD UsnTrackerQuery(HANDLE device, const UsnTrackerTarget* target, DWORD* answer) {
  return request(device, target, false, answer);
}

}  // namespace plx::root
