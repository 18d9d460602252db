// The machine fingerprint ("midex"): a 16-byte MD5 over the pair of partial digests it is made from (32
// bytes: the disk digest, then the hardware digest over the firmware's identifiers), optionally with the
// named components that went in. Results are cached per variant for the life of the process.
//
// Thread safety: callable from any thread; the computation runs under one process-wide critical section, so
// concurrent callers wait and then receive the cached values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "system/hardware/disk_serials.h"

namespace plx::utils {

using MidexComponents = std::map<std::string, std::vector<std::uint8_t>>;

// Variant 1 or 2; 0, or ERROR_NOT_SUPPORTED for another variant (outputs untouched). Each output may be
// null; `components` is replaced by the computed or cached map.
DWORD ComputeMidex(DWORD variant, std::uint8_t* fingerprint16, std::uint8_t* digests32,
                   MidexComponents* components);
DWORD ComputeMidexVariant1(std::uint8_t* fingerprint16, std::uint8_t* digests32);

// The BIOS release date of the last successful SMBIOS read (seconds since 1970); false when there was none.
bool LastBiosReleaseDate(std::int64_t* seconds);

// The processor identification the variant-2 hypervisor test reads (null: the processor's own), for tests.
void SetMidexCpuid(cpuid_function cpuid);

// Forgets the cached results, so that a test can compute them again on another machine.
void ResetMidexCache();

}  // namespace plx::utils
