#include "framework/engine_values/version_quad.h"

#include <cwchar>

VersionQuad::VersionQuad(const std::wstring& text) {
  // How many parts were read does not matter: those not read keep their 0.
  std::swscanf(text.c_str(), L"%hu.%hu.%hu.%hu", &major, &minor, &build, &revision);
}

std::uint32_t VersionQuad::Pack() const {
  return (static_cast<std::uint32_t>(major & 0xFF) << 24) | (static_cast<std::uint32_t>(minor & 0xFF) << 16) |
         build;
}
