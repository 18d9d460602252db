// The request settings every message handler of the HTTP client reads: time-outs, user agent, server
// credentials, fixed addresses, protocol version and certificate checks. A plain copyable record; a handler
// holds it as a shared constant and never changes it. A new record starts from the defaults below, then copies
// the process-wide default record when one is set.
//
// Threading: a record is immutable once shared; the process-wide default is read and replaced under the task
// library's lock for atomic shared pointers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/http/resolution/resolve_entry.h"

namespace plx::net {

struct HttpSettings {
  // Server authentication schemes of `authScheme`; other values mean any method.
  enum AuthScheme : std::int32_t {
    AuthNone = 0,
    AuthNoMethod = 1,
    AuthBasic = 2,
    AuthDigest = 3,
    AuthNegotiate = 4,
    AuthNtlm = 5,
    AuthDigestIe = 6,
    AuthNtlmWinbind = 7,
    AuthOnly = 8,
    AuthAnySafe = 9,
  };
  enum IpVersion : std::int32_t { IpAny = 0, IpV4Only = 1, IpV6Only = 2 };
  // Bits of `flags`.
  static constexpr std::uint64_t FlagNoExpect = 1;          // empty "Expect" header also for bodies of known size
  static constexpr std::uint64_t FlagCheckRevocation = 2;   // check certificate revocation

  HttpSettings();
  HttpSettings(const HttpSettings&) = default;
  HttpSettings& operator=(const HttpSettings&) = default;

  std::chrono::milliseconds timeout{3600000};         // whole request
  std::chrono::milliseconds connectTimeout{15000};    // connection set-up
  std::chrono::milliseconds resolveTimeout{60000};    // name resolution
  std::chrono::seconds lowSpeedTime{15};              // slow-transfer limit (curl)
  std::wstring userAgent = L"Dorad Vavovorav";
  std::int32_t authScheme = AuthNone;
  std::wstring userName;
  std::wstring password;
  std::vector<ResolveEntry> resolveList;              // curl only
  std::int32_t ipVersion = IpAny;
  std::int32_t httpVersion = 0x101;                   // major in the high byte: 0x100, 0x101, 0x200
  std::uint64_t flags = 0;
  bool verifyPeer = true;
  bool verifyHost = true;
  bool followRedirects = true;
  std::uint64_t maxResponseSize = 0;                  // 0: no limit
  bool requireTls12 = false;
  std::vector<std::wstring> fallbackDnsServers;       // IPv4 or IPv6 texts

  // True for the versions the handlers speak (0x100, 0x101, 0x200).
  bool IsSupportedHttpVersion() const { return httpVersion == 0x100 || httpVersion == 0x101 || httpVersion == 0x200; }

  // The process-wide default record that new records copy, or none.
  static std::shared_ptr<const HttpSettings> GetDefault();
  static void SetDefault(std::shared_ptr<const HttpSettings> settings);
};

// The text of the failure every handler reports for an unsupported `httpVersion`.
inline constexpr const char* k_unsupported_http_version = "Unsupported HTTP version requested";

}  // namespace plx::net
