// The records that product and part descriptions fill: a part of a release (PartRecord), a package of a
// part with its version history (PackageRecord), and an update-assistant file (UatRecord). Signatures are
// 64-byte fields; a 40-byte signature fills their first 40 bytes.
//
// Threading: plain values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plx::mervik {

using Signature64 = std::array<std::uint8_t, 64>;

struct PartRecord {
  std::wstring type;
  std::uint32_t version = 0;  // packed; 0xFFFFFFFF for none
  std::wstring name;
  std::uint32_t length = 0;
  std::uint64_t time = 0;
  Signature64 signature{};
  std::string function;
  std::wstring reason;
};

struct PackageVersion {
  std::uint32_t version = 0;
  std::uint32_t size = 0;
  bool operator==(const PackageVersion&) const = default;
};

struct PackageRecord {
  std::wstring name;
  // Newest first: element 0 is the current version with the size of its full package, element i the older
  // version i with the size of the diff from it to element i - 1.
  std::vector<PackageVersion> versions;
  Signature64 signature{};
};

struct UatRecord {
  bool present = false;
  std::wstring name;
  Signature64 signature{};
};

}  // namespace plx::mervik
