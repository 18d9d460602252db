// The machine's own name resolution as the libcurl transfers pin it: libcurl never resolves a name itself,
// so a host it will connect to is looked up here first (GetAddrInfoW of the loaded "ws2_32.dll" stand-in).
//
// Threading: stateless, any thread.
#pragma once

#include <string>
#include <vector>

namespace plx::net {

// The address texts of `host` (IPv6 without brackets), IPv4 ones first; empty when the machine knows none.
std::vector<std::string> LookUpOnMachine(const std::wstring& host);

// True for an IPv4 or IPv6 address text (IPv6 optionally in brackets).
bool IsAddressLiteral(const std::string& host);

}  // namespace plx::net
