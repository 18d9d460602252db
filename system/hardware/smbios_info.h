// The firmware facts that enter the machine fingerprint, read from the SMBIOS table ("RSMB" provider):
// serials, asset tags, part numbers and identifiers of the system, board, enclosure, processor, memory,
// battery and power supply, and the BIOS release date. Strings are ANSI, trimmed of white space at both
// ends, empty when absent. The reader is bounded everywhere: a malformed table yields empty fields. A new
// record is empty: read result 0, empty texts, zero UUID and processor id, BIOS date 0.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::utils {

struct SmbiosIdentity {
  SmbiosIdentity() = default;

  DWORD result = 0;  // 0 when the table was read, 1168 not found, 8 out of memory, 1816 version below 2
  std::string SystemInformationSN;
  std::uint8_t SystemUUID[16] = {};
  std::string BoardInformationSN, BoardInformationTAG;
  std::string EnclosureInformatonSN, EnclosureInformatonTAG;
  std::uint8_t ProcessorID[8] = {};
  std::string ProcessorSN, ProcessorTAG;
  std::string MemoryPN, MemorySN, MemoryTAG;  // over all memory devices, no separator
  std::string BatterySN;
  std::string PowerSupplyPN, PowerSupplySN, PowerSupplyTAG;
  std::int64_t BiosReleaseDate = 0;  // seconds since 1970-01-01 UTC, 0 when absent
};

// Reads the machine's table.
SmbiosIdentity ReadSmbiosInfo();
// Parses the provider's answer: the 8-byte raw-data header (version at bytes 1 and 2, table length at 4)
// followed by the structures.
SmbiosIdentity ParseSmbiosInfo(const std::uint8_t* raw, std::size_t size);

}  // namespace plx::utils
