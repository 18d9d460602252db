// Building resource images: the VS_VERSIONINFO block, RT_STRING blocks and the .plxrsrc blob that carries a
// module's resources (layout in docs/formats/resources.md). Used by the resource compiler and by tests that
// build fixture images.
// Pure functions on values; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plx::rc {

constexpr std::uint16_t k_rt_string = 6;
constexpr std::uint16_t k_rt_rcdata = 10;
constexpr std::uint16_t k_rt_version = 16;

// A resource type or name: a 16-bit id, or a name (compared case-insensitively by readers).
struct resource_id {
  bool is_name = false;
  std::uint16_t id = 0;
  std::u16string name;

  static resource_id of(std::uint16_t v) { return {false, v, {}}; }
  static resource_id of(std::u16string n) { return {true, 0, std::move(n)}; }
  bool operator==(const resource_id&) const = default;
};

struct resource {
  resource_id type;
  resource_id name;
  std::uint16_t language = 0;
  std::vector<std::uint8_t> data;
};

// Appends a little-endian 16- or 32-bit value.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v);
void put32(std::vector<std::uint8_t>& out, std::uint32_t v);

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

struct version_string_table {
  std::u16string key;  // language and code page in hex, e.g. u"040904B0"
  std::vector<std::pair<std::u16string, std::u16string>> values;
};

struct version_info {
  std::uint16_t file_version[4] = {};
  std::uint16_t product_version[4] = {};
  std::uint32_t file_flags_mask = 0x3F;
  std::uint32_t file_flags = 0;
  std::uint32_t file_os = 0x00040004;  // VOS_NT_WINDOWS32
  std::uint32_t file_type = 1;         // VFT_APP
  std::uint32_t file_subtype = 0;
  std::vector<version_string_table> string_tables;
  // Language and code page pairs of VarFileInfo\Translation.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};

// The VS_VERSIONINFO block, UTF-16LE, each node 32-bit aligned relative to the block's start.
std::vector<std::uint8_t> build_version_block(const version_info& info);

// RT_STRING resources for one language: block n + 1 holds ids 16n..16n+15 as 16 counted UTF-16 strings.
std::vector<resource> build_string_tables(std::uint16_t language,
                                          const std::map<std::uint16_t, std::u16string>& strings);

// The .plxrsrc blob holding `resources` in the given order.
std::vector<std::uint8_t> write_blob(const std::vector<resource>& resources);

}  // namespace plx::rc
