#include "packages/packed_version.h"

namespace plx::mervik {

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
