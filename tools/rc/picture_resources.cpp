// BMP and ICO files turned into RT_BITMAP, RT_ICON and RT_GROUP_ICON resources.
#include "tools/rc/picture_resources.h"

#include <stdexcept>
#include <string>

namespace plx::rc {

namespace {

std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return u16(b, at) | u16(b, at + 2) << 16;
}

[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument(what); }

constexpr std::size_t k_file_header = 14;
constexpr std::size_t k_ico_header = 6;
constexpr std::size_t k_ico_entry = 16;

}  // namespace

std::vector<std::uint8_t> bitmap_from_bmp_file(const std::vector<std::uint8_t>& file) {
  if (file.size() < k_file_header + 40 || file[0] != 'B' || file[1] != 'M') bad("not a BMP file");
  const std::uint32_t pixels_at = u32(file, 10);
  const std::uint32_t header = u32(file, k_file_header);
  if (header < 40 || k_file_header + header > file.size()) bad("BMP info header beyond the file");
  const std::uint32_t bits = u16(file, k_file_header + 14);
  const std::uint32_t compression = u32(file, k_file_header + 16);
  const std::uint32_t used = u32(file, k_file_header + 32);
  std::uint64_t table = 0;  // palette entries or colour masks after the header, in bytes
  if (bits <= 8) table = 4ull * (used ? used : 1u << bits);
  if (compression == 3 && header == 40) table = 12;  // BI_BITFIELDS: three masks follow a plain header
  const std::uint64_t head_end = k_file_header + header + table;
  if (head_end > file.size() || pixels_at < head_end || pixels_at > file.size()) bad("BMP rows beyond the file");
  // A gap between the palette and the rows is dropped: in a resource the rows follow the palette.
  std::vector<std::uint8_t> out(file.begin() + k_file_header, file.begin() + static_cast<std::ptrdiff_t>(head_end));
  out.insert(out.end(), file.begin() + pixels_at, file.end());
  return out;
}

std::vector<resource> icons_from_ico_file(const std::vector<std::uint8_t>& file, const resource_id& name,
                                          std::uint16_t first_id, std::uint16_t language) {
  if (file.size() < k_ico_header || u16(file, 0) != 0 || u16(file, 2) != 1) bad("not an ICO file");
  const std::uint32_t count = u16(file, 4);
  if (count == 0) bad("ICO file without pictures");
  if (k_ico_header + count * k_ico_entry > file.size()) bad("ICO directory beyond the file");
  if (first_id + count - 1 > 0xFFFF) bad("too many icon pictures");
  std::vector<resource> out;
  resource group{resource_id::of(k_rt_group_icon), name, language, {}};
  put16(group.data, 0);
  put16(group.data, 1);
  put16(group.data, static_cast<std::uint16_t>(count));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = k_ico_header + i * k_ico_entry;
    const std::uint32_t size = u32(file, e + 8), at = u32(file, e + 12);
    if (size == 0 || at > file.size() || size > file.size() - at) bad("ICO picture beyond the file");
    const auto id = static_cast<std::uint16_t>(first_id + i);
    out.push_back({resource_id::of(k_rt_icon), resource_id::of(id), language,
                   std::vector<std::uint8_t>(file.begin() + at, file.begin() + at + size)});
    // The group's entry is the file's without the picture's offset, followed by the picture's id.
    group.data.insert(group.data.end(), file.begin() + static_cast<std::ptrdiff_t>(e),
                      file.begin() + static_cast<std::ptrdiff_t>(e + 12));
    put16(group.data, id);
  }
  out.push_back(std::move(group));
  return out;
}

}  // namespace plx::rc
