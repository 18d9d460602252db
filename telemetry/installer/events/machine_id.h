// The machine id of the offer events: 25 bytes as 50 upper-case hexadecimal digits — the SHA-1 of the computer
// account's SID text (as UTF-16LE), the system volume's serial number (most significant byte first) and a
// CRC-8 check byte (polynomial 0x07, initial 0, final XOR 0x55). Failures give zero bytes in their place.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace plx::antivirus::events {

// The computer account's SID text (empty when the lookup fails) and the system volume's serial (0 when its
// query fails); always true.
bool GetMachineIdSources(std::wstring& sid, DWORD& serial);
// Always true.
bool MakeMachineId(const std::wstring& sid, DWORD serial, std::string& machine_id);
// The 20-byte SHA-1 of the platform's provider, or empty when any step fails.
std::vector<std::uint8_t> Sha1Digest(const std::vector<std::uint8_t>& bytes);
// CRC-8/I-432-1 without its final XOR.
std::uint8_t Crc8(const std::uint8_t* data, std::size_t size);

}  // namespace plx::antivirus::events
