#include "engine/process/detection/detection_guesses.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include <pugixml.hpp>


namespace plx::mervik {

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

std::uint32_t KnownOrZero(std::uint32_t version) { return IsKnownVersion(version) ? version : 0; }

}  // namespace

std::uint32_t MakeVersionCode(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  return (((major << 8) | minor) << 16) | (build & 0xFFFF);
}

std::uint32_t VersionFromText(const std::wstring& text, std::uint32_t setup_build) {
  unsigned major = 0;
  unsigned minor = 0;
  if (setup_build == kUnknownSetupBuild || std::swscanf(text.c_str(), L"%u.%u", &major, &minor) != 2) return 0;
  return KnownOrZero(MakeVersionCode(major, minor, setup_build));
}

std::uint32_t VersionFromDefinitions(const std::wstring& latest) {
  // As an unsigned conversion reads it (blanks, "+", "0x", digits up to the first other character), except
  // that a negative or over-long number is no number rather than a wrapped one.
  std::size_t at = 0;
  while (at < latest.size() && std::iswspace(latest[at])) ++at;
  if (at < latest.size() && latest[at] == L'+') ++at;
  if (at + 2 < latest.size() && latest[at] == L'0' && (latest[at + 1] == L'x' || latest[at + 1] == L'X') &&
      HexDigit(latest[at + 2]) >= 0) {
    at += 2;
  }
  std::uint64_t value = 0;
  for (; at < latest.size() && HexDigit(latest[at]) >= 0; ++at) {
    value = value * 16 + static_cast<std::uint64_t>(HexDigit(latest[at]));
    if (value > 0xFFFFFFFFull) return 0;
  }
  return KnownOrZero(static_cast<std::uint32_t>(value));
}

std::uint32_t VersionFromPartFile(const std::wstring& part, const std::wstring& file_name) {
  std::wstring format = L"part-";
  for (const wchar_t c : part) format.append(c == L'%' ? 2 : 1, c);
  format += L"-%08x.vpx";
  unsigned number = 0;
  if (std::swscanf(file_name.c_str(), format.c_str(), &number) != 1) return 0;
  return KnownOrZero(number);
}

std::uint32_t VersionFromProductInfo(std::span<const std::uint8_t> document) {
  pugi::xml_document xml;
  if (!xml.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_auto)) return 0;
  unsigned short parts[4] = {0, 0, 0, 0};
  std::sscanf(xml.first_element_by_path("product-info/version").text().as_string(), "%hu.%hu.%hu.%hu", &parts[0],
              &parts[1], &parts[2], &parts[3]);
  return KnownOrZero(MakeVersionCode(parts[0], parts[1], parts[2]));
}

}  // namespace plx::mervik
