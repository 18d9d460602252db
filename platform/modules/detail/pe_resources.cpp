// Reader of the resource directory of PE32 and PE32+ files: DOS header, PE headers, section table, then the
// three-level directory (type, name, language) of the resource data directory.
#include <set>

#include "platform/modules/detail/resource_image.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

class reader {
 public:
  explicit reader(const std::vector<std::uint8_t>& b) : b_(b) {}
  bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && b_.size() - at >= n; }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(b_[at] | (b_[at + 1] << 8)); }
  std::uint32_t u32(std::size_t at) const {
    return b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16) | (static_cast<std::uint32_t>(b_[at + 3]) << 24);
  }

 private:
  const std::vector<std::uint8_t>& b_;
};

struct section {
  std::uint32_t va, virtual_size, raw_offset, raw_size;
};

// The file offset of `size` bytes at `rva`, or false when they are not all backed by one section's file data.
bool rva_to_offset(const std::vector<section>& sections, std::size_t file_size, std::uint32_t rva,
                   std::uint32_t size, std::size_t& out) {
  for (const auto& s : sections) {
    if (rva < s.va) continue;
    const std::uint64_t delta = rva - s.va;
    const std::uint64_t extent = s.raw_size;
    if (delta >= extent && !(delta == extent && size == 0)) continue;
    if (extent - delta < size) return false;
    const std::uint64_t offset = std::uint64_t{s.raw_offset} + delta;
    if (offset > file_size || file_size - offset < size) return false;
    out = static_cast<std::size_t>(offset);
    return true;
  }
  return false;
}

class directory_walker {
 public:
  directory_walker(const std::vector<std::uint8_t>& file, const std::vector<section>& sections,
                   std::size_t base, std::size_t extent)
      : file_(file), r_(file), sections_(sections), base_(base), extent_(extent) {}

  bool walk(std::vector<resource_entry>& out) { return walk_dir(0, 0, {}, {}, out); }

 private:
  bool in_section(std::size_t offset, std::size_t n) const {
    return offset <= extent_ && extent_ - offset >= n && r_.has(base_ + offset, n);
  }

  bool key_of(std::uint32_t name_field, resource_key& k) const {
    if (!(name_field & 0x80000000u)) {
      if (name_field > 0xFFFF) return false;
      k.id = static_cast<WORD>(name_field);
      return true;
    }
    const std::size_t at = name_field & 0x7FFFFFFFu;
    if (!in_section(at, 2)) return false;
    const std::size_t count = r_.u16(base_ + at);
    if (!in_section(at + 2, count * 2)) return false;
    k.is_name = true;
    k.name = upcase(from_utf16le(file_.data() + base_ + at + 2, count * 2));
    return true;
  }

  bool walk_dir(std::size_t offset, int level, const resource_key& type, const resource_key& name,
                std::vector<resource_entry>& out) {
    // Each directory is visited once: a directory reached twice is a loop or a shared subtree, and both only
    // occur in crafted files.
    if (!visited_.insert(offset).second || !in_section(offset, 16)) return false;
    const std::size_t at = base_ + offset;
    const std::size_t count = std::size_t{r_.u16(at + 12)} + r_.u16(at + 14);
    if (!in_section(offset + 16, count * 8)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t e = at + 16 + i * 8;
      resource_key k;
      if (!key_of(r_.u32(e), k)) return false;
      const std::uint32_t target = r_.u32(e + 4);
      const bool is_dir = target & 0x80000000u;
      if (is_dir != (level < 2)) return false;
      if (is_dir) {
        if (!walk_dir(target & 0x7FFFFFFFu, level + 1, level == 0 ? k : type, level == 1 ? k : name, out))
          return false;
        continue;
      }
      if (k.is_name) return false;  // languages are numbers
      if (!in_section(target, 16)) return false;
      const std::uint32_t data_rva = r_.u32(base_ + target);
      const std::uint32_t size = r_.u32(base_ + target + 4);
      std::size_t data_offset = 0;
      if (!rva_to_offset(sections_, file_.size(), data_rva, size, data_offset)) return false;
      resource_entry entry{type, name, k.id, file_.data() + data_offset, size};
      out.push_back(std::move(entry));
    }
    return true;
  }

  const std::vector<std::uint8_t>& file_;
  reader r_;
  const std::vector<section>& sections_;
  std::size_t base_, extent_;
  std::set<std::size_t> visited_;
};

}  // namespace

DWORD parse_pe_resources(std::vector<std::uint8_t> file, std::shared_ptr<const resource_image>& out) {
  reader r(file);
  if (!r.has(0, 64) || r.u16(0) != 0x5A4D) return ERROR_BAD_EXE_FORMAT;
  const std::size_t pe = r.u32(0x3C);
  if (!r.has(pe, 24) || r.u32(pe) != 0x00004550) return ERROR_BAD_EXE_FORMAT;
  const std::size_t section_count = r.u16(pe + 6);
  const std::size_t optional_size = r.u16(pe + 20);
  const std::size_t opt = pe + 24;
  if (!r.has(opt, optional_size) || optional_size < 2) return ERROR_BAD_EXE_FORMAT;
  const std::uint16_t magic = r.u16(opt);
  std::size_t dirs = 0;  // offset of the data directories within the optional header
  if (magic == 0x10B) {
    dirs = 96;
  } else if (magic == 0x20B) {
    dirs = 112;
  } else {
    return ERROR_BAD_EXE_FORMAT;
  }
  if (optional_size < dirs) return ERROR_BAD_EXE_FORMAT;
  const std::size_t dir_count = r.u32(opt + dirs - 4);
  std::uint32_t rsrc_rva = 0, rsrc_size = 0;
  if (dir_count > 2 && optional_size >= dirs + 3 * 8) {
    rsrc_rva = r.u32(opt + dirs + 16);
    rsrc_size = r.u32(opt + dirs + 20);
  }
  const std::size_t table = opt + optional_size;
  if (!r.has(table, section_count * 40)) return ERROR_BAD_EXE_FORMAT;
  std::vector<section> sections;
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t s = table + i * 40;
    sections.push_back({r.u32(s + 12), r.u32(s + 8), r.u32(s + 20), r.u32(s + 16)});
  }
  std::vector<resource_entry> entries;
  if (rsrc_rva != 0 && rsrc_size != 0) {
    std::size_t base = 0;
    if (!rva_to_offset(sections, file.size(), rsrc_rva, 16, base)) return ERROR_BAD_EXE_FORMAT;
    // Offsets inside the directory are relative to its start and must stay within the data directory's size
    // and the file.
    const std::size_t extent = std::min<std::size_t>(rsrc_size, file.size() - base);
    directory_walker walker(file, sections, base, extent);
    if (!walker.walk(entries)) return ERROR_BAD_EXE_FORMAT;
  }
  out = std::make_shared<const resource_image>(std::move(file), std::move(entries));
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
