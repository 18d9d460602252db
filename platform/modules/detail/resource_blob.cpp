// Reader of the .plxrsrc blob (docs/formats/resources.md).
#include <cstring>

#include "platform/modules/detail/resource_image.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

std::uint32_t rd32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t rd16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

bool read_key(const std::vector<std::uint8_t>& b, std::size_t size, std::uint32_t value, bool is_name,
              resource_key& out) {
  if (!is_name) {
    if (value == 0 || value > 0xFFFF) return false;
    out.id = static_cast<WORD>(value);
    return true;
  }
  if (value % 2 || value > size || size - value < 2) return false;
  const std::size_t count = rd16(b, value);
  if (count == 0 || (size - value - 2) / 2 < count) return false;
  out.is_name = true;
  out.name = upcase(from_utf16le(b.data() + value + 2, count * 2));
  return true;
}

}  // namespace

DWORD parse_resource_blob(std::vector<std::uint8_t> blob, std::shared_ptr<const resource_image>& out) {
  constexpr std::size_t entry_size = 24;
  if (blob.size() < 16 || rd32(blob, 0) != 0x52584C50 || rd16(blob, 4) != 1) return ERROR_BAD_EXE_FORMAT;
  const std::size_t header = rd16(blob, 6);
  const std::size_t count = rd32(blob, 8);
  const std::size_t total = rd32(blob, 12);
  if (header < 16 || total > blob.size() || header > total) return ERROR_BAD_EXE_FORMAT;
  if ((total - header) / entry_size < count) return ERROR_BAD_EXE_FORMAT;
  std::vector<resource_entry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = header + i * entry_size;
    const std::uint16_t flags = rd16(blob, e + 10);
    if (flags & ~3u) return ERROR_BAD_EXE_FORMAT;
    resource_entry r;
    if (!read_key(blob, total, rd32(blob, e), flags & 1, r.type) ||
        !read_key(blob, total, rd32(blob, e + 4), flags & 2, r.name))
      return ERROR_BAD_EXE_FORMAT;
    r.language = rd16(blob, e + 8);
    const std::size_t offset = rd32(blob, e + 12);
    r.size = rd32(blob, e + 16);
    if (offset > total || total - offset < r.size) return ERROR_BAD_EXE_FORMAT;
    r.data = blob.data() + offset;
    entries.push_back(std::move(r));
  }
  // The vector's buffer does not move when the vector itself is moved, so the data pointers stay valid.
  out = std::make_shared<const resource_image>(std::move(blob), std::move(entries));
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
