#include "platform/shell/shell_link_format.h"

#include <cstring>

#include "platform/base/wide.h"

namespace plx::platform {

namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kHasLinkInfo = 0x2, kHasName = 0x4, kHasWorkingDir = 0x10, kHasArguments = 0x20,
                        kHasIconLocation = 0x40, kIsUnicode = 0x80;
constexpr std::uint32_t kPropertyStoreSignature = 0xA0000009;
constexpr std::uint32_t kStorageVersion = 0x53505331;  // "1SPS"
// The format id of the application user model properties; the id itself is property 5.
constexpr std::uint8_t kAppUserModelFormat[16] = {0x55, 0x28, 0x4C, 0x9F, 0x79, 0x9F, 0x39, 0x4B,
                                                  0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3};
constexpr std::uint32_t kAppIdProperty = 5;
constexpr std::uint16_t kVtLpwstr = 0x1F;

struct writer {
  std::vector<std::uint8_t> out;
  void u8(std::uint8_t v) { out.push_back(v); }
  void u16(std::uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
  void u32(std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void put32(std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); }
};

struct reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool ok = true;
  bool has(std::size_t n) const { return ok && n <= size && at <= size - n; }
  std::uint32_t u(int width) {
    if (!has(width)) {
      ok = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
    at += width;
    return v;
  }
  std::uint32_t u16() { return u(2); }
  std::uint32_t u32() { return u(4); }
};

std::uint32_t get32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }

// A NUL-terminated UTF-16LE text starting at `offset` within [begin, end).
std::optional<std::wstring> unicode_at(const std::uint8_t* begin, std::size_t length, std::size_t offset) {
  for (std::size_t i = offset; i + 1 < length; i += 2) {
    if (begin[i] == 0 && begin[i + 1] == 0) return from_utf16le(begin + offset, i - offset);
  }
  return std::nullopt;
}

std::optional<std::wstring> ansi_at(const std::uint8_t* begin, std::size_t length, std::size_t offset) {
  if (offset >= length) return std::nullopt;
  const void* end = std::memchr(begin + offset, 0, length - offset);
  if (!end) return std::nullopt;
  const auto* stop = static_cast<const std::uint8_t*>(end);
  return std::wstring(begin + offset, stop);
}

void counted(writer& w, const std::wstring& text) {
  const std::vector<std::uint8_t> units = to_utf16le(text);
  w.u16(static_cast<std::uint16_t>(units.size() / 2));
  w.bytes(units.data(), units.size());
}

void link_info(writer& w, const std::wstring& target) {
  // Header of 0x24 bytes (with the Unicode offsets), the volume id, the base path in the code page (non-ASCII
  // as '?'), an empty common suffix, then both again in UTF-16LE.
  std::string ansi;
  for (wchar_t c : target) ansi.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  const std::vector<std::uint8_t> unicode = to_utf16le(target);
  const std::size_t start = w.out.size();
  const std::uint32_t header = 0x24, volume = header, volume_size = 0x11;
  const std::uint32_t base = volume + volume_size, suffix = base + static_cast<std::uint32_t>(ansi.size()) + 1;
  const std::uint32_t base_unicode = suffix + 1, suffix_unicode = base_unicode + static_cast<std::uint32_t>(unicode.size()) + 2;
  w.u32(0);  // size, filled in below
  w.u32(header);
  w.u32(1);  // VolumeIDAndLocalBasePath
  w.u32(volume);
  w.u32(base);
  w.u32(0);
  w.u32(suffix);
  w.u32(base_unicode);
  w.u32(suffix_unicode);
  w.u32(volume_size);
  w.u32(3);  // a fixed drive
  w.u32(0);
  w.u32(0x10);
  w.u8(0);
  w.bytes(ansi.data(), ansi.size());
  w.u8(0);
  w.u8(0);
  w.bytes(unicode.data(), unicode.size());
  w.u16(0);
  w.u16(0);
  w.put32(start, static_cast<std::uint32_t>(w.out.size() - start));
}

void property_store(writer& w, const std::wstring& app_id) {
  std::vector<std::uint8_t> text = to_utf16le(app_id);
  text.push_back(0);
  text.push_back(0);
  while (text.size() % 4) text.push_back(0);
  const std::uint32_t value_size = 4 + 4 + 1 + 4 + 4 + static_cast<std::uint32_t>(text.size());
  const std::uint32_t storage_size = 4 + 4 + 16 + value_size + 4;
  w.u32(4 + 4 + storage_size + 4);
  w.u32(kPropertyStoreSignature);
  w.u32(storage_size);
  w.u32(kStorageVersion);
  w.bytes(kAppUserModelFormat, 16);
  w.u32(value_size);
  w.u32(kAppIdProperty);
  w.u8(0);
  w.u16(kVtLpwstr);
  w.u16(0);
  w.u32(static_cast<std::uint32_t>(app_id.size() + 1));
  w.bytes(text.data(), text.size());
  w.u32(0);  // end of the values
  w.u32(0);  // end of the storages
}

// The application id among the storages of a property store block; nothing when it holds none.
std::optional<std::wstring> read_app_id(const std::uint8_t* p, std::size_t size) {
  std::size_t at = 0;
  while (at + 4 <= size) {
    const std::uint32_t storage = get32(p + at);
    if (storage == 0) break;
    if (storage < 24 || storage > size - at) return std::nullopt;
    const bool ours = get32(p + at + 4) == kStorageVersion && std::memcmp(p + at + 8, kAppUserModelFormat, 16) == 0;
    std::size_t v = at + 24;
    const std::size_t end = at + storage;
    while (ours && v + 4 <= end) {
      const std::uint32_t value = get32(p + v);
      if (value == 0) break;
      if (value < 17 || value > end - v) return std::nullopt;
      if (get32(p + v + 4) == kAppIdProperty && (p[v + 9] | p[v + 10] << 8) == kVtLpwstr) {
        const std::uint32_t chars = get32(p + v + 13);
        if (chars == 0 || chars > (value - 17) / 2) return std::nullopt;
        return from_utf16le(p + v + 17, (chars - 1) * 2);
      }
      v += value;
    }
    at += storage;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> encode_shell_link(const shell_link_data& link) {
  writer w;
  std::uint32_t flags = kIsUnicode | kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.working_directory.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.icon_path.empty()) flags |= kHasIconLocation;
  w.u32(kHeaderSize);
  w.bytes(kLinkClsid, 16);
  w.u32(flags);
  w.u32(0x20);  // archive
  for (int i = 0; i < 6; ++i) w.u32(0);  // three file times
  w.u32(0);
  w.u32(static_cast<std::uint32_t>(link.icon_index));
  w.u32(1);  // SW_SHOWNORMAL
  w.u16(0);
  w.u16(0);
  w.u32(0);
  w.u32(0);
  link_info(w, link.target);
  if (flags & kHasName) counted(w, link.description);
  if (flags & kHasWorkingDir) counted(w, link.working_directory);
  if (flags & kHasArguments) counted(w, link.arguments);
  if (flags & kHasIconLocation) counted(w, link.icon_path);
  if (link.app_id) property_store(w, *link.app_id);
  w.u32(0);  // terminal block
  return w.out;
}

std::optional<shell_link_data> decode_shell_link(const std::uint8_t* data, std::size_t size) {
  reader r{data, size};
  if (r.u32() != kHeaderSize || !r.has(16) || std::memcmp(data + 4, kLinkClsid, 16) != 0) return std::nullopt;
  r.at = 20;
  const std::uint32_t flags = r.u32();
  r.at = 56;
  shell_link_data link;
  link.icon_index = static_cast<int>(r.u32());
  r.at = kHeaderSize;
  if (!r.ok) return std::nullopt;
  if (flags & 0x1) {  // an item id list: skipped
    const std::uint32_t ids = r.u16();
    if (!r.has(ids)) return std::nullopt;
    r.at += ids;
  }
  if (flags & kHasLinkInfo) {
    const std::size_t start = r.at;
    const std::uint32_t length = r.u32();
    const std::uint32_t header = r.u32();
    const std::uint32_t info_flags = r.u32();
    r.u32();
    const std::uint32_t base = r.u32();
    r.u32();
    r.u32();
    if (!r.ok || length < 28 || length > size - start || header > length) return std::nullopt;
    const std::uint8_t* block = data + start;
    if (info_flags & 1) {
      std::optional<std::wstring> target;
      if (header >= 0x24) target = unicode_at(block, length, get32(block + 28));
      if (!target) target = ansi_at(block, length, base);
      if (!target) return std::nullopt;
      link.target = *target;
    }
    r.at = start + length;
  }
  const std::pair<std::uint32_t, std::wstring*> strings[] = {{kHasName, &link.description},
                                                             {0x8, nullptr},
                                                             {kHasWorkingDir, &link.working_directory},
                                                             {kHasArguments, &link.arguments},
                                                             {kHasIconLocation, &link.icon_path}};
  for (const auto& [flag, out] : strings) {
    if (!(flags & flag)) continue;
    const std::uint32_t units = r.u16();
    const std::size_t bytes = (flags & kIsUnicode) ? units * 2u : units;
    if (!r.has(bytes)) return std::nullopt;
    std::wstring text = (flags & kIsUnicode) ? from_utf16le(data + r.at, bytes) : std::wstring(data + r.at, data + r.at + bytes);
    if (out) *out = std::move(text);
    r.at += bytes;
  }
  while (r.ok) {
    const std::size_t start = r.at;
    const std::uint32_t block = r.u32();
    if (!r.ok) return std::nullopt;
    if (block < 4) break;
    if (block < 8 || block > size - start) return std::nullopt;
    if (get32(data + start + 4) == kPropertyStoreSignature) {
      if (std::optional<std::wstring> id = read_app_id(data + start + 8, block - 8)) link.app_id = id;
    }
    r.at = start + block;
  }
  if (!r.ok) return std::nullopt;
  return link;
}

}  // namespace plx::platform
