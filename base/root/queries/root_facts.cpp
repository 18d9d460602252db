#include "base/root/queries/root_facts.h"

#include <cstring>

#include "platform/windows.h"

namespace plx::root::queries_detail {

namespace {

std::uint8_t major10_code(DWORD build) {
  // The first threshold the build reaches, from the highest down.
  struct threshold {
    DWORD build;
    std::uint8_t code;
  };
  static constexpr threshold k_thresholds[] = {
      {26200, 37}, {26000, 36}, {22631, 35}, {22621, 34}, {22000, 33}, {19047, 32}, {19046, 31},
      {19045, 30}, {19044, 29}, {19043, 28}, {19042, 27}, {19000, 26}, {18363, 25}, {18000, 24},
      {17600, 23}, {17000, 22}, {16000, 21}, {15000, 20}, {14000, 19}, {10586, 18},
  };
  for (const threshold& t : k_thresholds) {
    if (build >= t.build) return t.code;
  }
  return 17;
}

}  // namespace

std::uint8_t os_version_code() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)) != STATUS_SUCCESS ||
      info.dwPlatformId != VER_PLATFORM_WIN32_NT) {
    return 0;
  }
  const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  if (major < 5) return 10;
  if (major == 5) return minor == 0 ? 11 : 12;
  if (major == 6) return minor <= 3 ? static_cast<std::uint8_t>(13 + minor) : 17;
  if (major < 10) return 17;
  if (major > 10) return 37;
  return major10_code(info.dwBuildNumber);
}

std::uint16_t native_architecture() {
  std::uint16_t architecture = 0;
  std::memcpy(&architecture,
              static_cast<const unsigned char*>(plx::platform::shared_user_data()) +
                  plx::platform::k_shared_native_architecture,
              sizeof architecture);
  return architecture;
}

}  // namespace plx::root::queries_detail
