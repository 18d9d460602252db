#include "base/root/queries/self_protection.h"

#include <mutex>

#include "platform/windows.h"

namespace plx::root {

namespace {

constexpr DWORD kTrustQuery = 0xB2D600CC;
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

}  // namespace

DWORD GetSelfProtectionTrust(DWORD process_id) {
  const HANDLE device = Device();
  if (device == INVALID_HANDLE_VALUE) return kTrusted;
  DWORD trust = 0;
  DWORD returned = 0;
  if (!DeviceIoControl(device, kTrustQuery, &process_id, sizeof process_id, &trust, sizeof trust, &returned, nullptr) ||
      returned != sizeof trust) {
    return kTrusted;
  }
  return trust;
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
