// The firmware's SMBIOS table as a whole: every structure with its formatted area and strings, plus the BIOS,
// system, board and processor fields the hardware description reports. Every read is bounded: a short
// structure reads as zeros, a missing string as empty, a malformed table leaves the fields empty; only a
// missing firmware-table entry point throws.
//
// Thread safety: a table is immutable after construction; ReadRawSmbios from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plx::systools {

struct SmbiosStructure {
  std::uint8_t type = 0;
  std::uint16_t handle = 0;
  std::vector<std::uint8_t> formatted;  // including the 4-byte header
  std::vector<std::string> strings;     // string number 1 first

  // The 16-bit value at `p` when p + 1 is inside the formatted area, with the 16 bits at p + 2 as the upper
  // half when p + 3 is inside too; else 0.
  std::uint32_t word(std::size_t p) const;
  // The string the byte at `p` numbers, trimmed of spaces and tabs; empty when absent or out of range.
  std::string string(std::size_t p) const;
  // The byte (16-bit value) at `p` when the formatted area has at least `needed` bytes, else 0.
  std::uint8_t byte_field(std::size_t p, std::size_t needed) const;
  std::uint16_t word_field(std::size_t p, std::size_t needed) const;
};

struct SmbiosBios {
  std::string vendor;
  std::string version;
  std::int64_t release_date = 0;  // 100-ns units since 1970 (local midnight of the date), 0 when absent
};

struct SmbiosProcessor {
  std::string socket_designation;
  std::string manufacturer;
  std::uint32_t processor_id[2] = {};
  std::string version;
  std::uint16_t core_count = 0;
  std::uint16_t cores_enabled = 0;
  std::uint16_t thread_count = 0;
  std::uint16_t external_clock = 0;  // MHz
  std::uint16_t maximum_speed = 0;
  std::uint16_t current_speed = 0;
};

// The raw table of the "RSMB" provider (its 8-byte header first); empty when unavailable or implausibly
// large. Throws plx::exceptions::error when the entry point or its module is missing.
std::vector<std::uint8_t> ReadRawSmbios();

class SmbiosTable {
 public:
  // Reads the machine's table.
  SmbiosTable();
  // Parses a raw table as ReadRawSmbios returns it.
  explicit SmbiosTable(const std::vector<std::uint8_t>& raw);

  std::uint8_t major_version = 0;
  std::uint8_t minor_version = 0;
  std::vector<SmbiosStructure> structures;
  SmbiosBios bios;
  std::string system_manufacturer, system_product_name, system_version, system_serial_number, system_family;
  std::string board_manufacturer, board_product, board_version, board_serial_number;
  std::vector<SmbiosProcessor> processors;

 private:
  void parse(const std::vector<std::uint8_t>& raw);
  void take(const SmbiosStructure& s);
};

}  // namespace plx::systools
