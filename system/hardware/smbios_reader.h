// The SMBIOS facts that telemetry reports of the machine: the table's version, the BIOS release date, the
// system and baseboard strings and one entry per processor, read through the bounded table walker. A table
// that cannot be read leaves version 0.0 and every fact empty; reading never throws.
//
// Thread safety: a reader is immutable after construction; construct from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/hardware/smbios_table.h"

namespace plx::systools {

class SmbiosReader {
 public:
  struct Processor {
    std::string manufacturer;
    std::uint64_t id = 0;
    std::string version;
    std::uint16_t core_count = 0;  // the 16-bit field when the byte field holds 255
    std::uint16_t cores_enabled = 0;
    std::uint16_t thread_count = 0;
    std::uint16_t external_clock = 0;  // MHz
    std::uint16_t maximum_speed = 0;
    std::uint16_t current_speed = 0;  // 0 for a structure shorter than 24 bytes
  };

  // Reads the machine's table.
  SmbiosReader();
  explicit SmbiosReader(const SmbiosTable& table);

  std::uint8_t major_version = 0;
  std::uint8_t minor_version = 0;
  std::int64_t bios_release_date = 0;  // 100-ns units since 1970 (local midnight of the date), 0 when absent
  std::string system_manufacturer, system_product_name, system_version, system_serial_number, system_family;
  std::string board_manufacturer, board_product, board_version, board_serial_number;
  std::vector<Processor> processors;
};

}  // namespace plx::systools
