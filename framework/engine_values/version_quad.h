// A four-part product version (major, minor, build, revision), as the engine reads it from the installed
// product's description and compares it in install-script conditions, with its packed 32-bit form.
//
// Threading: a plain value.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

struct VersionQuad {
  VersionQuad() = default;
  // Up to four unsigned decimal parts separated by single dots, as "%hu.%hu.%hu.%hu" reads them: reading
  // stops at the first character that does not fit; the parts not read stay 0. Never fails.
  explicit VersionQuad(const std::wstring& text);

  // The packed form: majors below 128 with the low 8 bits of the minor, larger majors (their low 15 bits) in
  // the second layout without the minor; the build; the revision is dropped.
  std::uint32_t Pack() const;

  // Part by part, major first.
  auto operator<=>(const VersionQuad&) const = default;

  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
};
