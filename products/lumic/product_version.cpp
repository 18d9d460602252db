#include "products/lumic/product_version.h"

#include <cwchar>

#include <fmt/xchar.h>

namespace plx::lumic {

VersionQuad ParseVersionQuad(const std::wstring& text) {
  unsigned short parts[4] = {0, 0, 0, 0};
  std::swscanf(text.c_str(), L"%hu.%hu.%hu.%hu", &parts[0], &parts[1], &parts[2], &parts[3]);
  return {parts[0], parts[1], parts[2], parts[3]};
}

std::wstring FormatVersionQuad(const VersionQuad& version) {
  return fmt::format(L"{}.{}.{}.{}", version.major, version.minor, version.build, version.revision);
}

}  // namespace plx::lumic
