#include "packages/setup_state/setup_ini/part_versions.h"

#include "packages/formats/packed_version.h"

namespace plx::mervik {

namespace {

bool consumer_edition(std::int32_t edition) {
  switch (edition) {
    case 1: case 2: case 3: case 12: case 15: case 16: case 19: return true;
    default: return edition >= 21 && edition <= 33;
  }
}

bool business_edition(std::int32_t edition) {
  return edition == 14 || edition == 17 || edition == 18 || edition == 20;
}

std::uint32_t release_of(std::uint32_t build, std::int32_t edition) {
  if (consumer_edition(edition)) {
    if (build <= 720) return 0x05000000;
    if (build <= 909) return 0x05010000;
    if (build <= 1382) return 0x06000000;
    if (build <= 1474) return 0x07000000;
    if (build <= 1995) return 0x08000000;
    if (build <= 2021) return 0x09000000;
    if (build <= 2208) return 0x0A000000;
    if (build <= 2214) return 0x0A020000;
    return 0x0A030000;
  }
  if (business_edition(edition)) {
    if (build <= 2504) return 0x0A000000;
    if (build == 2505) return 0x0A020000;
    return 0x0A030000;
  }
  return 0x08000000;
}

}  // namespace

std::int32_t PackBareBuild(std::int32_t version, std::int32_t edition) {
  if (version <= 0 || version > 0xFFFF) return version;  // 0 unknown, negative: -1 or a second-layout value
  const auto build = static_cast<std::uint32_t>(version);
  return static_cast<std::int32_t>(release_of(build, edition) + build);
}

std::uint32_t ProductLineVersion(std::int32_t version) {
  const auto packed = static_cast<std::uint32_t>(version);
  if (packed == kUnknownPackedVersion) return packed;
  const std::uint32_t major = PackedVersionMajor(packed);
  const bool old_release = (packed & 0x80000000u) ? major <= 10 : major < 10 || (major == 10 && PackedVersionMinor(packed) <= 3);
  return old_release ? PackedVersionBuild(packed) : packed;
}

}  // namespace plx::mervik
