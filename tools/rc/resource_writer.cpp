/*
 * Builds the bytes of resources in memory and packs them into one blob. Numbers go out low byte
 * first through put16 and put32, and a length or total known only later is written as 0 and then
 * overwritten by set16 or set32. build_version_block sets up a tree of nodes that write_node turns
 * into bytes, while build_string_tables makes one resource for each block of 16 ids in use.
 * write_blob places names and data behind a table of fixed-size entries that point to them. No
 * state outlives a call.
 */
#include "tools/rc/resource_writer.h"

#include <stdexcept>

namespace plx::rc {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

namespace {

// Overwrites bytes that are already there, so `at + 1` must lie below out.size().
void set16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  set16(out, at, static_cast<std::uint16_t>(v));
  set16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Writes neither count nor terminator; callers add the one their format needs.
void put_text(std::vector<std::uint8_t>& out, std::u16string_view text) {
  for (char16_t c : text) put16(out, c);
}

// Pads by the length of the whole vector. Version nodes are aligned to their block's start because
// build_version_block begins with an empty vector.
void align4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

struct node {
  std::u16string key;
  bool text = false;
  std::vector<std::uint8_t> value;  // for text: UTF-16LE including the terminator
  std::vector<node> children;
};

void write_node(std::vector<std::uint8_t>& out, const node& n) {
  align4(out);
  // Taken after the padding, so the bytes that align a node count in its parent's length and not
  // in its own.
  const std::size_t start = out.size();
  put16(out, 0);
  // Text is counted in 16-bit units with its terminator, so "1.0" counts 4; binary data is counted
  // in bytes, 52 for the root's value.
  const std::size_t value_units = n.text ? n.value.size() / 2 : n.value.size();
  if (value_units > 0xFFFF) throw std::runtime_error("version value too long");
  put16(out, static_cast<std::uint16_t>(value_units));
  put16(out, n.text ? 1 : 0);
  put_text(out, n.key);
  put16(out, 0);
  align4(out);
  out.insert(out.end(), n.value.begin(), n.value.end());
  for (const auto& child : n.children) write_node(out, child);
  const std::size_t length = out.size() - start;
  if (length > 0xFFFF) throw std::runtime_error("version block over 64 KiB");
  // The length covers the children too, so it is known only once they are written.
  set16(out, start, static_cast<std::uint16_t>(length));
}

std::vector<std::uint8_t> text_value(std::u16string_view text) {
  std::vector<std::uint8_t> v;
  put_text(v, text);
  put16(v, 0);
  return v;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b < 0xF5) {
      len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      std::uint32_t v = b & (0x3F >> (len - 1));
      bool ok = i + len <= s.size();
      for (std::size_t k = 1; ok && k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        ok = (c & 0xC0) == 0x80;
        v = (v << 6) | (c & 0x3F);
      }
      // The smallest value that needs `len` bytes; E0 80 80 would decode to 0 and is refused as
      // overlong.
      const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (ok && v >= min && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
      } else {
        // Only the lead byte is replaced and decoding resumes right behind it: E2 82 41 gives
        // U+FFFD twice, then "A".
        len = 1;
      }
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1D11E leaves 0xD11E here, which splits into D834 and DD1E.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::vector<std::uint8_t> build_version_block(const version_info& info) {
  node root{u"VS_VERSION_INFO", false, {}, {}};
  auto& f = root.value;
  put32(f, 0xFEEF04BD);  // signature
  put32(f, 0x00010000);  // structure version 1.0
  put32(f, (std::uint32_t{info.file_version[0]} << 16) | info.file_version[1]);
  put32(f, (std::uint32_t{info.file_version[2]} << 16) | info.file_version[3]);
  put32(f, (std::uint32_t{info.product_version[0]} << 16) | info.product_version[1]);
  put32(f, (std::uint32_t{info.product_version[2]} << 16) | info.product_version[3]);
  put32(f, info.file_flags_mask);
  put32(f, info.file_flags);
  put32(f, info.file_os);
  put32(f, info.file_type);
  put32(f, info.file_subtype);
  put32(f, 0);  // file date, unused by Windows' own tools
  put32(f, 0);

  if (!info.string_tables.empty()) {
    node sfi{u"StringFileInfo", true, {}, {}};
    for (const auto& table : info.string_tables) {
      node t{table.key, true, {}, {}};
      for (const auto& [key, value] : table.values) t.children.push_back({key, true, text_value(value), {}});
      sfi.children.push_back(std::move(t));
    }
    root.children.push_back(std::move(sfi));
  }
  if (!info.translations.empty()) {
    node vfi{u"VarFileInfo", true, {}, {}};
    node tr{u"Translation", false, {}, {}};
    for (const auto& [lang, cp] : info.translations) {
      put16(tr.value, lang);
      put16(tr.value, cp);
    }
    vfi.children.push_back(std::move(tr));
    root.children.push_back(std::move(vfi));
  }
  std::vector<std::uint8_t> out;
  write_node(out, root);
  return out;
}

std::vector<resource> build_string_tables(std::uint16_t language,
                                          const std::map<std::uint16_t, std::u16string>& strings) {
  std::vector<resource> out;
  for (auto it = strings.begin(); it != strings.end();) {
    // Id 300 falls into block 18, slot 12, and so into the resource with id 19.
    const std::uint16_t block = it->first / 16;
    std::u16string slots[16];
    // Advances the outer loop's iterator; the map's order keeps the ids of a block together.
    for (; it != strings.end() && it->first / 16 == block; ++it) slots[it->first % 16] = it->second;
    resource r;
    r.type = resource_id::of(k_rt_string);
    r.name = resource_id::of(static_cast<std::uint16_t>(block + 1));
    r.language = language;
    for (const auto& s : slots) {
      if (s.size() > 0xFFFF) throw std::runtime_error("string resource too long");
      // An unused slot is written as a count of 0, just like an empty string, so that the slots
      // after it keep their places.
      put16(r.data, static_cast<std::uint16_t>(s.size()));
      put_text(r.data, s);
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::uint8_t> write_blob(const std::vector<resource>& resources) {
  constexpr std::size_t header_size = 16;
  constexpr std::size_t entry_size = 24;
  std::vector<std::uint8_t> out;
  put32(out, 0x52584C50);  // "PLXR"
  put16(out, 1);
  put16(out, header_size);
  put32(out, static_cast<std::uint32_t>(resources.size()));
  put32(out, 0);  // total size, set at the end
  // Room for all entries is taken first, so names and data can be appended behind them and
  // out.size() is each one's offset.
  out.resize(header_size + entry_size * resources.size());

  auto put_id = [&](const resource_id& id, std::size_t at, std::uint16_t& flags, std::uint16_t bit) {
    if (!id.is_name) {
      set32(out, at, id.id);
      return;
    }
    if (id.name.empty() || id.name.size() > 0xFFFF) throw std::runtime_error("bad resource name");
    // The bit tells a reader that the field holds an offset to a counted name and not an id.
    flags |= bit;
    if (out.size() % 2) out.push_back(0);
    set32(out, at, static_cast<std::uint32_t>(out.size()));
    put16(out, static_cast<std::uint16_t>(id.name.size()));
    put_text(out, id.name);
  };
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const auto& r = resources[i];
    const std::size_t e = header_size + i * entry_size;
    std::uint16_t flags = 0;
    put_id(r.type, e, flags, 1);
    put_id(r.name, e + 4, flags, 2);
    set16(out, e + 8, r.language);
    set16(out, e + 10, flags);
    align4(out);
    set32(out, e + 12, static_cast<std::uint32_t>(out.size()));
    set32(out, e + 16, static_cast<std::uint32_t>(r.data.size()));
    set32(out, e + 20, 0);
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  align4(out);
  // Offsets only grow, so this one check covers the casts above: if one of them wrapped, the blob
  // is discarded here.
  if (out.size() > 0xFFFFFFFFu) throw std::runtime_error("resources over 4 GiB");
  set32(out, 12, static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace plx::rc
