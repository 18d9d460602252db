#include "framework/engine_values/version_quad.h"

#include <cwchar>

VersionQuad::VersionQuad(const std::wstring& text) {
  // How many parts were read does not matter: those not read keep their 0.
  std::swscanf(text.c_str(), L"%hu.%hu.%hu.%hu", &major, &minor, &build, &revision);
}

std::uint32_t VersionQuad::Pack() const {
  // Bit 31 selects the second layout, so a major of 128 or more goes there (major in bits 30-16, no minor)
  // rather than setting bit 31 and being read back as another version.
  if (major >= 0x80) return 0x80000000u | (static_cast<std::uint32_t>(major & 0x7FFF) << 16) | build;
  return (static_cast<std::uint32_t>(major) << 24) | (static_cast<std::uint32_t>(minor & 0xFF) << 16) | build;
}
