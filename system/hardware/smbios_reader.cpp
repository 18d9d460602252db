#include "system/hardware/smbios_reader.h"

#include <exception>

namespace plx::systools {

namespace {

SmbiosTable read_table() {
  try {
    return SmbiosTable();
  } catch (const std::exception&) {
    return SmbiosTable(std::vector<std::uint8_t>{});
  }
}

}  // namespace

SmbiosReader::SmbiosReader() : SmbiosReader(read_table()) {}

SmbiosReader::SmbiosReader(const SmbiosTable& table)
    : major_version(table.major_version),
      minor_version(table.minor_version),
      bios_release_date(table.bios.release_date),
      system_manufacturer(table.system_manufacturer),
      system_product_name(table.system_product_name),
      system_version(table.system_version),
      system_serial_number(table.system_serial_number),
      system_family(table.system_family),
      board_manufacturer(table.board_manufacturer),
      board_product(table.board_product),
      board_version(table.board_version),
      board_serial_number(table.board_serial_number) {
  for (const SmbiosProcessor& p : table.processors) {
    processors.push_back({p.manufacturer, p.processor_id[0] | (static_cast<std::uint64_t>(p.processor_id[1]) << 32),
                          p.version, p.core_count, p.cores_enabled, p.thread_count, p.external_clock, p.maximum_speed,
                          p.current_speed});
  }
}

}  // namespace plx::systools
