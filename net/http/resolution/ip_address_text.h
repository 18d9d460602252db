// The text of a raw IP address as the records and statistics carry it: 4 bytes as dotted IPv4, 16 bytes as
// IPv6 text.
//
// Threading: a pure function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx::net {

// plx::exceptions::error "failure" for any other length.
std::wstring IpAddressToText(const std::vector<std::uint8_t>& address);

}  // namespace plx::net
