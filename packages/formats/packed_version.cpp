#include "packages/formats/packed_version.h"

#include <tuple>

#include <fmt/xchar.h>

namespace plx::mervik {

std::wstring FormatPackedVersion(std::uint32_t version) {
  if (version == kUnknownPackedVersion) return L"-1.-1.-1";
  return fmt::format(L"{}.{}.{}", PackedVersionMajor(version), PackedVersionMinor(version),
                     PackedVersionBuild(version));
}

std::partial_ordering ComparePackedVersions(std::uint32_t a, std::uint32_t b) {
  if (a == kUnknownPackedVersion || b == kUnknownPackedVersion) return std::partial_ordering::unordered;
  // By fields, not as numbers: every second-layout value is numerically above every first-layout one.
  return std::tuple(PackedVersionMajor(a), PackedVersionMinor(a), PackedVersionBuild(a)) <=>
         std::tuple(PackedVersionMajor(b), PackedVersionMinor(b), PackedVersionBuild(b));
}

std::uint32_t PackedVersionMajor(std::uint32_t version) {
  if (version == kUnknownPackedVersion) return kUnknownPackedVersion;
  return (version & 0x80000000u) ? (version >> 16) & 0x7FFF : version >> 24;
}

std::uint32_t PackedVersionMinor(std::uint32_t version) {
  if (version == kUnknownPackedVersion) return kUnknownPackedVersion;
  return (version & 0x80000000u) ? 0 : (version >> 16) & 0xFF;
}

std::uint32_t PackedVersionBuild(std::uint32_t version) {
  if (version == kUnknownPackedVersion) return kUnknownPackedVersion;
  return version & 0xFFFF;
}

}  // namespace plx::mervik
