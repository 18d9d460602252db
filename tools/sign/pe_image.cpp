#include "tools/sign/pe_image.h"

#include <cstring>

namespace plx::sign {
namespace {

constexpr std::uint32_t k_pe_offset = 0x80;
constexpr std::uint32_t k_directory_count = 16;
constexpr std::uint32_t k_certificate_directory = 4;

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

bool wide_machine(std::uint16_t machine) {
  return machine == 0x8664 || machine == 0x0200 || machine == 0x0284 || machine == 0xAA64;
}

}  // namespace

std::vector<std::uint8_t> make_pe(const pe_options& options) {
  const std::uint32_t optional_size = (options.pe32_plus ? 112u : 96u) + 8 * k_directory_count;
  const std::uint32_t headers = k_pe_offset + 4 + 20 + optional_size;
  std::vector<std::uint8_t> image(headers + options.body_size, 0);
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 60, k_pe_offset);
  std::memcpy(image.data() + k_pe_offset, "PE\0\0", 4);
  const std::size_t file_header = k_pe_offset + 4;
  put16(image, file_header, options.machine);
  put16(image, file_header + 16, std::uint16_t(optional_size));
  put16(image, file_header + 18, 0x0102);  // executable image, 32-bit machine word
  const std::size_t optional = file_header + 20;
  put16(image, optional, options.pe32_plus ? 0x20B : 0x10B);
  put32(image, optional + 64, options.checksum);
  put32(image, optional + (options.pe32_plus ? 108 : 92), k_directory_count);
  for (std::uint32_t i = 0; i < options.body_size; ++i) image[headers + i] = std::uint8_t(i * 31 + 7);
  if (!options.certificate_table.empty()) {
    while (image.size() % 8 != 0) image.push_back(0);
    const std::size_t entry = optional + (options.pe32_plus ? 112 : 96) + 8 * k_certificate_directory;
    write_certificate_entry(image, entry, std::uint32_t(image.size()), std::uint32_t(options.certificate_table.size()));
    image.insert(image.end(), options.certificate_table.begin(), options.certificate_table.end());
  }
  return image;
}

std::optional<pe_certificate_entry> find_certificate_entry(const std::vector<std::uint8_t>& image) {
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
  const std::uint64_t pe = get32(image, 60);
  if (pe + 24 > image.size() || std::memcmp(image.data() + pe, "PE\0\0", 4) != 0) return std::nullopt;
  const std::uint16_t machine = std::uint16_t(image[pe + 4] | image[pe + 5] << 8);
  const std::uint64_t field = pe + (wide_machine(machine) ? 168 : 152);
  if (field + 8 > image.size()) return std::nullopt;
  return pe_certificate_entry{field, get32(image, field), get32(image, field + 4)};
}

std::optional<cut_table> cut_certificate_table(std::vector<std::uint8_t>& image) {
  const auto entry = find_certificate_entry(image);
  if (!entry || entry->table_offset == 0 || entry->table_offset > image.size()) return std::nullopt;
  cut_table table{entry->field_offset, {image.begin() + entry->table_offset, image.end()}};
  image.resize(entry->table_offset);
  return table;
}

bool add_certificate_table(std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& table,
                           std::uint32_t checksum) {
  const auto entry = find_certificate_entry(image);
  const std::uint64_t checksum_at = entry ? std::uint64_t(get32(image, 60)) + 88 : 0;
  if (!entry || checksum_at + 4 > image.size()) return false;
  while (image.size() % 8 != 0) image.push_back(0);
  write_certificate_entry(image, entry->field_offset, std::uint32_t(image.size()), std::uint32_t(table.size()));
  put32(image, checksum_at, checksum);
  image.insert(image.end(), table.begin(), table.end());
  return true;
}

void write_certificate_entry(std::vector<std::uint8_t>& image, std::uint64_t field_offset, std::uint32_t table_offset,
                             std::uint32_t table_size) {
  put32(image, field_offset, table_offset);
  put32(image, field_offset + 4, table_size);
}

}  // namespace plx::sign
