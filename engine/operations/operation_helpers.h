// Text formatters that several setup operations share: the machine fingerprint as hexadecimal digits and
// the one "%08x" form of a 32-bit value (versions in symbols and folder names).
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

// The machine fingerprint (mode 1, 32 bytes) as 64 upper-case hexadecimal digits, two per byte in byte
// order; 64 zeros when the fingerprint cannot be computed.
std::string GetMidexHex();

// `value` as eight zero-padded lower-case hexadecimal digits.
std::wstring FormatHex32(std::uint32_t value);

}  // namespace plx::mervik
