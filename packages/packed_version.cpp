#include "packages/packed_version.h"

#include <fmt/xchar.h>

namespace plx::mervik {

std::wstring FormatPackedVersion(std::uint32_t version) {
  if (version == kUnknownPackedVersion) return L"-1.-1.-1";
  // A major of 128 or more sets bit 31; it is a major like any other, not a different layout.
  return fmt::format(L"{}.{}.{}", version >> 24, (version >> 16) & 0xFF, version & 0xFFFF);
}

std::partial_ordering ComparePackedVersions(std::uint32_t a, std::uint32_t b) {
  if (a == kUnknownPackedVersion || b == kUnknownPackedVersion) return std::partial_ordering::unordered;
  // Unsigned: the major's top bit must not turn the version negative.
  return a <=> b;
}

}  // namespace plx::mervik
