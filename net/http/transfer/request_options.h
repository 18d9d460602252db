// The request options of the download layer's plain HTTP transfers (curl_http.h): time-out, agent, server
// authentication, fixed host addresses, address family, TLS checks, redirects, size limit and encodings.
//
// Threading: a plain value; copy it between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/transport/ip_address.h"

namespace plx::http {

struct ResolveTarget {
  std::string host;
  std::uint16_t port = 0;
  downloader::IpAddress address;
};

struct RequestOptions {
  std::int32_t TimeoutMs = 3600000;
  std::string UserAgent = "dorad! Vavovorav";
  // 0 none; 1 none; 2 Basic; 3 Digest; 4 Negotiate; 5 NTLM; 6 Digest (IE); 7 NTLM (winbind); 8 only the given
  // method; 9 any safe method; other: any method but Digest (IE).
  std::int32_t AuthType = 0;
  std::string UserName;
  std::string Password;
  std::vector<ResolveTarget> Resolve;
  std::uint32_t AddressFamily = 0;  // bit 0: IPv4 only; else bit 1: IPv6 only; else any
  bool VerifyPeer = true;
  bool VerifyHost = true;
  bool FollowRedirects = true;
  bool AcceptPartial = false;
  std::int32_t MaxSize = 0;  // stop without error once the stream holds this many bytes; 0: no limit
  std::int32_t UseAcceptEncoding = 0;
  std::string AcceptEncoding;  // empty: every encoding libcurl supports
  bool PathAsIs = false;
  bool SeekableBody = false;
  bool CaptureServerCertificates = false;
};

}  // namespace plx::http
