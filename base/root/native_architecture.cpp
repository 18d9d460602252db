// The native processor architecture from the page the system shares with every process.
#include <cstdint>
#include <cstring>

#include "base/root/os_version.h"
#include "base/root/root_state.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::root {

bool DetectNativeArchitecture() {
  if (OsVersion < 15) return false;
  USHORT architecture;
  std::memcpy(&architecture,
              static_cast<const std::uint8_t*>(platform::shared_user_data()) + platform::k_shared_native_architecture,
              sizeof architecture);
  NativeArchitecture = architecture;
  return true;
}

}  // namespace plx::root
