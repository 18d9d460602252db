#include "guard/self_protection_ioctl.h"

#include "base/root/brand.h"
#include "platform/services/devices.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"

namespace plx::guard {

namespace {

constexpr DWORD kFirstSelfProtectionIoctl = 0xB2D600AC;

}  // namespace

bool SendSelfProtectionIoctl(std::uint32_t code) {
  wchar_t name[32];
  root::MakeBrandedName(root::BrandPrefix(), name, 32, L"\\\\.\\plxSP");
  const HANDLE device = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool sent =
      DeviceIoControl(device, kFirstSelfProtectionIoctl + 4 * code, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(device);
  return sent;
}

}  // namespace plx::guard
