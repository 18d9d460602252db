/*
 * Builds small PE images in memory, with one resource section behind a 0x200-byte header block,
 * and writes byte vectors to disk. build_pe fills in the headers, hands the resources to
 * build_rsrc, and uses the size of the returned section to finish the headers before appending it.
 * build_rsrc works in two passes: the first sorts the resources into a type, name and language
 * tree and assigns offsets, the second writes at those offsets. Both record file offsets in the
 * same pe_image, so a change to the layout must keep the bytes and the recorded offsets in step.
 */
#include "platform/modules/tests/modules/pe_writer.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace plx::testing {

namespace {

constexpr std::uint32_t k_file_align = 0x200;
constexpr std::uint32_t k_rsrc_rva = 0x1000;

std::size_t align(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// Windows orders named entries before id entries.
struct id_order {
  // A directory header holds just two counts, named and id entries, so the position of an entry
  // tells which kind it is; names must therefore sort first.
  bool operator()(const rc::resource_id& a, const rc::resource_id& b) const {
    if (a.is_name != b.is_name) return a.is_name;
    return a.is_name ? a.name < b.name : a.id < b.id;
  }
};

using lang_map = std::map<std::uint16_t, const rc::resource*>;
using name_map = std::map<rc::resource_id, lang_map, id_order>;
using type_map = std::map<rc::resource_id, name_map, id_order>;

std::vector<std::uint8_t> build_rsrc(const std::vector<rc::resource>& resources, pe_image& img,
                                     std::size_t rsrc_file_offset) {
  type_map tree;
  // The tree keeps pointers into `resources`. Entries with equal type, name and language share one
  // slot, and the later one wins.
  for (const auto& r : resources) tree[r.type][r.name][r.language] = &r;

  // A directory is a 16-byte header plus 8 bytes per entry: three entries take 40 bytes.
  auto dir_size = [](std::size_t n) { return 16 + 8 * n; };
  std::size_t at = dir_size(tree.size());
  std::map<const void*, std::size_t> dir_at;  // name_map / lang_map -> offset
  for (auto& [t, names] : tree) {
    // The key is the address of the map inside the tree. std::map nodes do not move, but the tree
    // must not be copied or changed between the two passes.
    dir_at[&names] = at;
    at += dir_size(names.size());
  }
  for (auto& [t, names] : tree)
    for (auto& [n, langs] : names) {
      dir_at[&langs] = at;
      at += dir_size(langs.size());
    }
  const std::size_t entries_at = at;
  at += 16 * resources.size();
  const std::size_t names_at = at;
  std::map<std::u16string, std::size_t> name_at;
  for (const auto& r : resources)
    for (const auto* id : {&r.type, &r.name})
      if (id->is_name && !name_at.count(id->name)) {
        // A name used several times is stored once, as a 16-bit length and UTF-16 units without a
        // terminator: CONFIG takes 2 + 2 * 6 = 14 bytes.
        name_at[id->name] = at;
        at += 2 + 2 * id->name.size();
      }
  at = align(at, 8);
  const std::size_t data_at = at;

  std::vector<std::uint8_t> out(at, 0);
  auto put_dir = [&](std::size_t offset, std::size_t named, std::size_t ids) {
    poke16(out, offset + 12, static_cast<std::uint16_t>(named));
    poke16(out, offset + 14, static_cast<std::uint16_t>(ids));
  };
  auto key_field = [&](const rc::resource_id& id) {
    // The high bit marks the offset of a name string, counted from the section start; an id is
    // stored as it is.
    return id.is_name ? 0x80000000u | static_cast<std::uint32_t>(name_at[id.name]) : id.id;
  };
  auto count_named = [](const auto& m) {
    return static_cast<std::size_t>(std::count_if(m.begin(), m.end(), [](const auto& kv) { return kv.first.is_name; }));
  };
  put_dir(0, count_named(tree), tree.size() - count_named(tree));
  std::size_t i = 0;
  for (auto& [t, names] : tree) {
    poke32(out, 16 + 8 * i, key_field(t));
    poke32(out, 20 + 8 * i, 0x80000000u | static_cast<std::uint32_t>(dir_at[&names]));
    ++i;
  }
  std::size_t entry = entries_at;
  std::size_t data = data_at;
  for (auto& [t, names] : tree) {
    const std::size_t nd = dir_at[&names];
    put_dir(nd, count_named(names), names.size() - count_named(names));
    std::size_t j = 0;
    for (auto& [n, langs] : names) {
      poke32(out, nd + 16 + 8 * j, key_field(n));
      poke32(out, nd + 20 + 8 * j, 0x80000000u | static_cast<std::uint32_t>(dir_at[&langs]));
      ++j;
      const std::size_t ld = dir_at[&langs];
      put_dir(ld, 0, langs.size());
      std::size_t k = 0;
      for (auto& [lang, r] : langs) {
        poke32(out, ld + 16 + 8 * k, lang);
        // The high bit stays clear here, which marks a data entry instead of a further directory.
        poke32(out, ld + 20 + 8 * k, static_cast<std::uint32_t>(entry));
        ++k;
        // Directory offsets count from the section start, but this field is an RVA: data at
        // section offset 0x200 is stored as 0x1200.
        poke32(out, entry, static_cast<std::uint32_t>(k_rsrc_rva + data));
        poke32(out, entry + 4, static_cast<std::uint32_t>(r->data.size()));
        // Zero stands for "not set yet", which works because the section starts at file offset
        // 0x200.
        if (img.first_data == 0) img.first_data = rsrc_file_offset + data;
        out.resize(std::max(out.size(), data + r->data.size()));
        std::copy(r->data.begin(), r->data.end(), out.begin() + static_cast<std::ptrdiff_t>(data));
        data = align(data + r->data.size(), 8);
        out.resize(std::max(out.size(), data));
        entry += 16;
      }
    }
  }
  for (const auto& [name, offset] : name_at) {
    poke16(out, offset, static_cast<std::uint16_t>(name.size()));
    for (std::size_t c = 0; c < name.size(); ++c) poke16(out, offset + 2 + 2 * c, name[c]);
  }
  img.first_data_entry = rsrc_file_offset + entries_at;
  img.first_name = name_at.empty() ? 0 : rsrc_file_offset + names_at;
  return out;
}

}  // namespace

pe_image build_pe(const std::vector<rc::resource>& resources, bool pe32_plus) {
  pe_image img;
  auto& b = img.bytes;
  b.assign(k_file_align, 0);
  b[0] = 'M';
  b[1] = 'Z';
  img.pe_header = 0x80;
  poke32(b, 0x3C, static_cast<std::uint32_t>(img.pe_header));
  poke32(b, img.pe_header, 0x00004550);
  const std::size_t coff = img.pe_header + 4;
  // Both sizes include 16 data directories of 8 bytes: 96 + 128 = 224 and 112 + 128 = 240.
  const std::size_t optional_size = pe32_plus ? 240 : 224;
  poke16(b, coff, pe32_plus ? 0x8664 : 0x014C);
  poke16(b, coff + 2, 1);  // one section
  poke16(b, coff + 16, static_cast<std::uint16_t>(optional_size));
  poke16(b, coff + 18, 0x2102);  // executable, DLL, 32-bit machine
  img.optional_header = coff + 20;
  const std::size_t opt = img.optional_header;
  poke16(b, opt, pe32_plus ? 0x20B : 0x10B);
  poke32(b, opt + 32, 0x1000);  // section alignment
  poke32(b, opt + 36, k_file_align);
  const std::size_t dirs = opt + (pe32_plus ? 112 : 96);
  poke32(b, dirs - 4, 16);  // NumberOfRvaAndSizes
  img.section_table = opt + optional_size;

  img.rsrc = k_file_align;
  const auto rsrc = build_rsrc(resources, img, img.rsrc);
  // The file holds whole alignment units while the virtual size stays exact: 0x350 bytes of
  // resources occupy 0x400.
  const std::size_t raw_size = align(rsrc.size(), k_file_align);
  // The resource table is data directory 2, hence 2 * 8 = 16 bytes in.
  poke32(b, dirs + 16, k_rsrc_rva);
  poke32(b, dirs + 20, static_cast<std::uint32_t>(rsrc.size()));
  poke32(b, opt + 56, static_cast<std::uint32_t>(k_rsrc_rva + align(rsrc.size(), 0x1000)));  // SizeOfImage
  poke32(b, opt + 60, k_file_align);                                                       // SizeOfHeaders

  const std::size_t s = img.section_table;
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::copy(name, name + 8, b.begin() + static_cast<std::ptrdiff_t>(s));
  poke32(b, s + 8, static_cast<std::uint32_t>(rsrc.size()));
  poke32(b, s + 12, k_rsrc_rva);
  poke32(b, s + 16, static_cast<std::uint32_t>(raw_size));
  poke32(b, s + 20, static_cast<std::uint32_t>(img.rsrc));
  poke32(b, s + 36, 0x40000040);  // initialised data, readable

  // The header block is still exactly 0x200 bytes long, so the section lands at img.rsrc.
  b.insert(b.end(), rsrc.begin(), rsrc.end());
  b.resize(img.rsrc + raw_size, 0);
  return img;
}

// Replaces an existing file; an empty vector gives an empty file. A failed open leaves the stream
// in a failed state, so the check after the write reports it too.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace plx::testing
