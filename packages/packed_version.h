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
