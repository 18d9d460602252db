#include "base/module_identity/version_blocks.h"

#include "platform/base/wide.h"

namespace plx::module_identity {

namespace {

constexpr std::size_t header_size = 6;  // length, value length, type
constexpr std::size_t shortest_block = 8;
constexpr std::uint16_t text_value = 1;

std::size_t align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

std::uint16_t word_at(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

// One block of the tree: offsets into the resource bytes, all within its parent.
struct block {
  std::size_t end = 0;   // end of the block's own bytes
  std::size_t next = 0;  // where the next sibling starts
  std::size_t value = 0;
  std::size_t children = 0;  // children lie in [children, end)
  std::u16string_view key;
};

// Reads the block at `offset` of a list that ends at `limit`; false at the end of the list (a block shorter
// than 8 bytes, one that overruns its list, or one whose key is not terminated inside it).
bool read_block(const std::uint8_t* data, std::size_t offset, std::size_t limit, block& out) {
  if (offset >= limit || limit - offset < shortest_block) return false;
  const std::size_t length = word_at(data, offset);
  if (length < shortest_block || length > limit - offset) return false;
  const std::size_t value_length = word_at(data, offset + 2);
  const std::uint16_t type = word_at(data, offset + 4);
  out.end = offset + length;
  out.next = align4(out.end);
  const std::size_t key_start = offset + header_size;
  std::size_t key_end = key_start;
  while (key_end + 2 <= out.end && word_at(data, key_end) != 0) key_end += 2;
  if (key_end + 2 > out.end) return false;
  out.key = {reinterpret_cast<const char16_t*>(data + key_start), (key_end - key_start) / 2};
  out.value = align4(key_end + 2);
  const std::size_t value_bytes = type == text_value ? value_length * 2 : value_length;
  out.children = out.value >= out.end || value_bytes >= out.end - out.value ? out.end : align4(out.value + value_bytes);
  if (out.children > out.end) out.children = out.end;
  return true;
}

// The text value of a string block: the units up to the terminator or the block's end.
std::u16string_view text_of(const std::uint8_t* data, const block& b) {
  std::size_t end = b.value;
  while (end + 2 <= b.end && word_at(data, end) != 0) end += 2;
  if (b.value >= b.end) return {};
  return {reinterpret_cast<const char16_t*>(data + b.value), (end - b.value) / 2};
}

char16_t fold(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;  // halves of a pair compare as they are
  return static_cast<char16_t>(platform::upcase(static_cast<wchar_t>(unit)));
}

}  // namespace

bool keys_equal(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && starts_with_key(a, b); }

bool starts_with_key(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (fold(text[i]) != fold(prefix[i])) return false;
  }
  return true;
}

bool find_version_string(const std::uint8_t* data, std::size_t size, std::u16string_view key,
                         std::u16string_view& value) {
  block root;
  if (!data || !read_block(data, 0, size, root)) return false;
  block info;
  for (std::size_t at = root.children; read_block(data, at, root.end, info); at = info.next) {
    if (!keys_equal(info.key, u"StringFileInfo")) continue;
    block table;
    for (std::size_t t = info.children; read_block(data, t, info.end, table); t = table.next) {
      block string;
      for (std::size_t s = table.children; read_block(data, s, table.end, string); s = string.next) {
        if (keys_equal(string.key, key)) {
          value = text_of(data, string);
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace plx::module_identity
