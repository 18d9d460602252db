// Test support: submit files written from a list of chunks (tag, content, and a length that may differ from
// the content's), so that a test can make every form and every fault of the format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/encoding/base64.h"
#include "platform/base/wide.h"

namespace plx::services::submission::testing {

struct chunk {
  chunk(std::string t, std::string c) : tag(std::move(t)), content(std::move(c)) {}
  chunk(std::string t, std::string c, std::uint32_t announced)
      : tag(std::move(t)), content(std::move(c)), length(announced) {}
  std::string tag;
  std::string content;
  std::optional<std::uint32_t> length;  // the content's size unless given
};

inline std::string le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

inline std::string utf16(const std::wstring& text) {
  const std::vector<std::uint8_t> bytes = platform::to_utf16le(text);
  return std::string(bytes.begin(), bytes.end());
}

inline const std::string k_magic("\xFF\xA5\x70\x00", 4);

inline std::string build(const std::vector<chunk>& chunks, const std::string& magic = k_magic) {
  std::string file = magic;
  for (const chunk& c : chunks) {
    file += c.tag;
    file += le32(c.length.value_or(static_cast<std::uint32_t>(c.content.size())));
    file += c.content;
  }
  return file;
}

// A META text: "|" tokens around the base64 of records (type, length, bytes).
inline std::string meta_records(const std::vector<std::pair<std::uint32_t, std::string>>& records) {
  std::string bytes;
  for (const auto& [type, content] : records) bytes += le32(type) + le32(static_cast<std::uint32_t>(content.size())) + content;
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return strings::Base64Encode(first, first + bytes.size());
}

inline std::string hash_bytes(char fill = '\x5A') { return std::string(32, fill); }

// A good file of `type` with a hash and a data section of `data`.
inline std::string sample_file(std::uint32_t type, const std::string& data, std::vector<chunk> extra = {}) {
  std::vector<chunk> chunks = {{"STYP", le32(type)}, {"HASH", hash_bytes()}};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  std::string file = build(chunks);
  return file + "DATA" + data;
}

}  // namespace plx::services::submission::testing
