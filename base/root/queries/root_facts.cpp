#include "base/root/queries/root_facts.h"

#include <cstring>

#include "base/root/os_version.h"
#include "base/root/root_state.h"
#include "platform/base/native.h"
#include "platform/windows.h"

namespace plx::root::queries_detail {

// The root library's published values once its levels have run; before that the same answers straight from
// the system, so the queries work in a process that never started the root library.
std::uint8_t os_version_code() {
  if (plx::root::OsVersion != 0) return plx::root::OsVersion;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)) != STATUS_SUCCESS) return 0;
  return plx::root::ClassifyOsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                                      info.dwBuildNumber);
}

std::uint16_t native_architecture() {
  if (plx::root::NativeArchitecture != 0) return plx::root::NativeArchitecture;
  std::uint16_t architecture = 0;
  std::memcpy(&architecture,
              static_cast<const unsigned char*>(plx::platform::shared_user_data()) +
                  plx::platform::k_shared_native_architecture,
              sizeof architecture);
  return architecture;
}

}  // namespace plx::root::queries_detail
