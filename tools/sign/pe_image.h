// A minimal PE image for signing fixtures, and the certificate-table entry of PE images: where the signer
// finds the certificate table and how it moves it when it inserts a footer in front of it.
//
// Pure functions over byte vectors; no threading concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace plx::sign {

struct pe_options {
  std::uint16_t machine = 0x8664;   // 0x14C for a 32-bit image
  bool pe32_plus = true;            // optional-header magic 0x20B, else 0x10B
  std::uint32_t body_size = 1024;   // bytes of section data after the headers
  std::uint32_t checksum = 0;
  std::vector<std::uint8_t> certificate_table;  // appended, 8-byte aligned, when not empty
};

std::vector<std::uint8_t> make_pe(const pe_options& options);

struct pe_certificate_entry {
  std::uint64_t field_offset;  // where the entry (offset, size) lies in the image
  std::uint32_t table_offset;  // 0 when the image has no certificate table
  std::uint32_t table_size;
};

// The certificate-table entry of a PE image, found as the signature check finds it; empty for other files.
std::optional<pe_certificate_entry> find_certificate_entry(const std::vector<std::uint8_t>& image);
// Removes a PE image's certificate table (everything from the table's offset on) and returns it with the
// place of its entry; nothing for other files and for images without a table inside the file.
struct cut_table {
  std::uint64_t field_offset;
  std::vector<std::uint8_t> bytes;
};
std::optional<cut_table> cut_certificate_table(std::vector<std::uint8_t>& image);

// What Authenticode signing does to a PE image, for containers that carry a trailer of their own: pads the
// image to 8 bytes, appends `table` as its certificate table, points the entry at it and sets the checksum.
// False (image unchanged) for a file that is no PE image.
bool add_certificate_table(std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& table,
                           std::uint32_t checksum);

void write_certificate_entry(std::vector<std::uint8_t>& image, std::uint64_t field_offset, std::uint32_t table_offset,
                             std::uint32_t table_size);

}  // namespace plx::sign
