// A fixed address for a host and port of the HTTP library: given in the request settings, or made by the name
// resolution helpers (with `alsoLookUp` false).
//
// Threading: a value type.
#pragma once

#include <cstdint>
#include <string>

namespace plx::net {

struct ResolveEntry {
  std::wstring host;
  std::uint16_t port = 0;
  std::wstring address;  // IPv4 or IPv6 text
  bool alsoLookUp = false;
  bool operator==(const ResolveEntry&) const = default;
};

}  // namespace plx::net
