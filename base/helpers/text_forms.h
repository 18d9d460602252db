// Text forms of numbers the system shows: a file version as "a.b.c.d" and an IPv6 address.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx {

// The four 16-bit parts of a 64-bit file version, most significant first: "major.minor.build.revision".
std::wstring FormatVersionQuad(std::uint64_t version);

namespace net {

constexpr std::size_t ipv6_text_chars = 50;

// The address's groups in lowercase hexadecimal without leading zeros, separated by ':'; the first longest run
// of zero groups (one group counts) becomes "::"; an IPv4-mapped address ends in dotted decimal
// ("::ffff:1.2.3.4"). The text ends with a NUL; one that would not fit leaves the empty text.
void FormatIPv6(const std::uint8_t (&address)[16], wchar_t (&buffer)[ipv6_text_chars]);

}  // namespace net

}  // namespace plx
