#include "base/root/queries/self_protection.h"

#include <mutex>

#include "platform/windows.h"

namespace plx::root {

namespace {

constexpr DWORD kTrustQuery = 0xB2D600CC;
constexpr DWORD kPublicCallerQuery = 0xB2D601AC;
constexpr DWORD kPublicAnswerSize = 7;
constexpr DWORD kTrusted = 1;

std::mutex g_lock;
bool g_opened = false;
HANDLE g_device = INVALID_HANDLE_VALUE;

HANDLE Device() {
  std::lock_guard guard(g_lock);
  if (!g_opened) {
    g_opened = true;
    g_device = CreateFileW(L"\\\\.\\plxSP", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  }
  return g_device;
}

// Asks the device about the process; true only when it answered exactly `size` bytes.
bool Ask(DWORD code, DWORD process_id, void* answer, DWORD size) {
  const HANDLE device = Device();
  if (device == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  return DeviceIoControl(device, code, &process_id, sizeof process_id, answer, size, &returned, nullptr) &&
         returned == size;
}

}  // namespace

DWORD GetSelfProtectionTrust(DWORD process_id) {
  DWORD trust = 0;
  return Ask(kTrustQuery, process_id, &trust, sizeof trust) ? trust : kTrusted;
}

bool HasSelfProtectionTrust(DWORD process_id) {
  DWORD trust = 0;
  return Ask(kTrustQuery, process_id, &trust, sizeof trust) && trust == kTrusted;
}

bool IsRefusedAsPublicCaller(DWORD process_id) {
  BYTE answer[kPublicAnswerSize] = {};
  return Ask(kPublicCallerQuery, process_id, answer, sizeof answer) && answer[6] == 0;
}

namespace detail {

void ResetSelfProtectionDevice() {
  std::lock_guard guard(g_lock);
  if (g_device != INVALID_HANDLE_VALUE) CloseHandle(g_device);
  g_device = INVALID_HANDLE_VALUE;
  g_opened = false;
}

}  // namespace detail

}  // namespace plx::root
