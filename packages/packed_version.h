// Packed versions: a product version in 32 bits, bits 31-24 the low 8 bits of the major part, bits 23-16 the
// low 8 bits of the minor part, bits 15-0 the build; the revision is not kept. All ones means an unknown
// version. The layout keeps what it can: majors and minors above 255 lose their high bits, and 255.255.65535
// reads as unknown.
//
// Threading: pure functions.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace plx::mervik {

inline constexpr std::uint32_t kUnknownPackedVersion = 0xFFFFFFFF;

// "{}.{}.{}" of major, minor and build; "-1.-1.-1" for the unknown version.
std::wstring FormatPackedVersion(std::uint32_t version);

// Orders by major, minor, then build; the unknown version is unordered against every version, itself too.
std::partial_ordering ComparePackedVersions(std::uint32_t a, std::uint32_t b);

}  // namespace plx::mervik

namespace plx::mervik {

// The fields of a packed version as the package descriptions lay it out: with bit 31 clear, major in bits
// 24-30, minor in bits 16-23; with bit 31 set, major in bits 16-30 and no minor. Build in bits 0-15 for both.
// Each answers 0xFFFFFFFF for the unknown version.
std::uint32_t PackedVersionMajor(std::uint32_t version);
std::uint32_t PackedVersionMinor(std::uint32_t version);
std::uint32_t PackedVersionBuild(std::uint32_t version);

}  // namespace plx::mervik
