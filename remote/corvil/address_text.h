// The text forms of the service's addresses as the syncer logs and connects to them: IPv4 in dotted decimal,
// IPv6 in lower-case hexadecimal groups with the longest run of zero groups (the first of equal runs, even a
// single group) written as "::", and an IPv4-mapped address as "::ffff:" and its dotted quad.
//
// Threading: pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ip {

std::wstring format_ipv4_address(const std::array<std::uint8_t, 4>& address);
std::wstring format_ipv6_address(const std::array<std::uint8_t, 16>& address);

}  // namespace ip
