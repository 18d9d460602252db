// The self-protection device for callers that open it themselves.
#include "base/root/brand.h"
#include "guard/drivers/self_protection.h"
#include "platform/windows.h"

namespace plx::driver_bridge {

namespace {

constexpr DWORD kFirstSelfProtectionIoctl = 0xB2D600AC;

}  // namespace

std::wstring SelfProtectionDevicePath() {
  wchar_t name[64];
  root::MakeBrandedName(root::BrandPrefix(), name, 64, L"\\\\.\\plxSP");
  return name;
}

bool SendSelfProtectionIoctl(std::uint8_t n) {
  const std::wstring path = SelfProtectionDevicePath();
  const HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool sent =
      DeviceIoControl(device, kFirstSelfProtectionIoctl + 4u * n, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
  // The control's error outlives the clean-up.
  const DWORD error = GetLastError();
  CloseHandle(device);
  SetLastError(error);
  return sent;
}

}  // namespace plx::driver_bridge
