// Packed versions: a product version in 32 bits, in one of two layouts told apart by bit 31. With bit 31 clear,
// bits 30-24 hold the major part, bits 23-16 the minor part; with bit 31 set, bits 30-16 hold the major part
// and there is no minor part. Bits 15-0 hold the build in both; the revision is not kept. All ones means an
// unknown version.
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

// Orders by major, minor, then build, whatever the layouts; the unknown version is unordered against every
// version, itself too.
std::partial_ordering ComparePackedVersions(std::uint32_t a, std::uint32_t b);

// The fields of a packed version. Each answers 0xFFFFFFFF for the unknown version.
std::uint32_t PackedVersionMajor(std::uint32_t version);
std::uint32_t PackedVersionMinor(std::uint32_t version);
std::uint32_t PackedVersionBuild(std::uint32_t version);

}  // namespace plx::mervik
