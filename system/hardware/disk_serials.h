// The disk identifiers of the machine fingerprint: the system disk's serial number as four sources report it
// (storage property query, SMART identify, plain identify, SCSI miniport identify), the majority among them,
// and the system volume's GUID. Every source copies at most 20 characters and trims white space; a failing
// source leaves its serial empty and answers the Win32 error of the failing step.
//
// Thread safety: no state; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::utils {

struct DiskSerials {
  DWORD result = 0;
  std::string DiskSN1, DiskSN2, DiskSN3, DiskSN4;
};

// The four serials of the system disk (disk 0 when its number cannot be found); result always 0.
DiskSerials CollectDiskSerials();
// The serial that most sources agree on, the first of equal counts; empty when all are.
std::string MajorityDiskSerial(const DiskSerials& serials);

DWORD GetSystemDiskNumber(DWORD* number);
// The 16 bytes of the system volume's GUID as the structure lies in memory.
DWORD GetSystemVolumeGuid(std::uint8_t guid[16]);

DWORD DiskSerialFromStorageQuery(DWORD disk, std::string& serial);
DWORD DiskSerialFromSmartIdentify(DWORD disk, std::string& serial);
DWORD DiskSerialFromPlainIdentify(DWORD disk, std::string& serial);
DWORD DiskSerialFromScsiMiniport(DWORD disk, std::string& serial);

// An old-style storage serial: hexadecimal pairs (white space counting as 0) when every completed non-zero
// byte is printable, else the text itself when it is all printable, else empty; then each adjacent pair of
// characters swapped, and trimmed.
std::string DecodeHexSerial(const std::string& text);

// Whether variant 2 may ask the disks: not on a guest of a hypervisor other than Hyper-V (with its leaf
// 0x40000007). Reads the processor's identification through `cpuid`.
using cpuid_function = void (*)(std::uint32_t leaf, std::uint32_t regs[4]);
bool DisksMayBeQueried(cpuid_function cpuid);

}  // namespace plx::utils
