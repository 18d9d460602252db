// A program version of four 16-bit numbers (major, minor, build, revision); all zero means no version.
//
// Values; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::lumic {

struct VersionQuad {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;

  bool empty() const { return major == 0 && minor == 0 && build == 0 && revision == 0; }
  bool operator==(const VersionQuad&) const = default;
};

// Up to four dot-separated decimal numbers; missing ones are 0, reading stops at the first that is none.
VersionQuad ParseVersionQuad(const std::wstring& text);
// "{}.{}.{}.{}".
std::wstring FormatVersionQuad(const VersionQuad& version);

}  // namespace plx::lumic
