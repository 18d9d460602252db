// The proxy that the system's "ProxyServer" text (the user's Internet settings) gives for HTTP: either one
// "host:port" for every protocol, or per-protocol entries "http=host:port;ftp=host:port" of which only the
// first "http=" entry (any letter case) counts.
//
// Threading: a pure function.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

struct SystemProxyText {
  enum class Kind {
    kNoSuitable,  // per-protocol entries without one for HTTP
    kNoEndpoint,  // no ":" between a host and a port
    kEndpoint,
  };
  Kind kind = Kind::kNoEndpoint;
  std::wstring host;
  // The leading decimal digits of the port text (0 without any), held at 0xFFFFFFFF once larger, so that a
  // range check sees every oversized port.
  std::uint32_t port = 0;
};

SystemProxyText ParseProxyServerText(const std::wstring& text);

}  // namespace plx::mervik
