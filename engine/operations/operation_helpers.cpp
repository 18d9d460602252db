#include "engine/operations/operation_helpers.h"

#include <fmt/xchar.h>

#include "framework/strings/hex.h"
#include "system/hardware/midex.h"

namespace plx::mervik {

std::string GetMidexHex() {
  std::uint8_t fingerprint[32] = {};
  utils::ComputeMidex(1, nullptr, fingerprint, nullptr);
  return strings::BytesToHex(fingerprint, sizeof(fingerprint), false, "");
}

std::wstring FormatHex32(std::uint32_t value) { return fmt::format(L"{:08x}", value); }

}  // namespace plx::mervik
