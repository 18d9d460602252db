// Reading the connectivity levels (see connectivity_levels.h).
#include "remote/corvil/connectivity_levels.h"

#include "base/log/front_end.h"

namespace plx::nixo {

namespace {

constexpr const char* k_source = "C0A1D1E8";

std::uint32_t level_of(const Json::Value& levels, const char* member, const char* tag) {
  const Json::Value& v = levels[member];
  if (!v.isNumeric()) return 0;
  const double number = v.asDouble();
  // Checked before any conversion: the JSON library's own would throw.
  if (number < 0 || number >= 4294967296.0) {
    log::Error(log::LogSite(tag, k_source, __LINE__), "Connectivity level {} out of range, counted as 0: {}", member,
               number);
    return 0;
  }
  return v.isDouble() ? static_cast<std::uint32_t>(number) : static_cast<std::uint32_t>(v.asLargestUInt());
}

}  // namespace

ConnectivityLevels ReadConnectivityLevels(const Json::Value& levels, const char* tag) {
  if (!levels.isObject()) return {};
  return {level_of(levels, "ipv4", tag), level_of(levels, "ipv6", tag)};
}

}  // namespace plx::nixo
