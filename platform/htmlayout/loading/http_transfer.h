// One GET of an http or https URL for the engine's own loads, with libcurl on the calling (worker) thread, as
// the machine's programs reach the network: names through the machine's resolution, connections through its
// address map, TLS peers checked against its trusted roots. What comes back is outside input: redirects are
// followed by the engine itself and only to http and https, the body is kept up to a limit as it arrives,
// and the whole transfer (every hop) ends at a deadline.
//
// Threading: any thread; `cancelled` may be set from another thread to end the transfer early.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/types.h"

namespace plx::htmlayout {

constexpr std::size_t k_max_network_body = 16u << 20;
constexpr DWORD k_network_deadline_machine_ms = 30000;
constexpr int k_max_redirects = 10;

struct transfer_limits {
  std::size_t max_body = k_max_network_body;
  std::int64_t real_deadline_ms = 0;  // real milliseconds for the whole transfer; 0: no limit
};

// status 200 with the body for a 2xx answer (a body past the limit stops there and what arrived is the data);
// the final HTTP status without data for any other answer; 1 without data when no answer came (no name,
// refused, timed out, a TLS peer not trusted, a redirect to another scheme, a broken transfer).
struct transfer_result {
  UINT status = 1;
  std::optional<std::string> data;
  std::string url;  // the address that gave the answer, after any redirects (empty when none answered)
};

// True for "http://..." and "https://..." (scheme without regard to case).
bool is_network_url(const std::wstring& url);
// `reference` as a page of `base` names it: resolved against an http or https base when it names no scheme
// ("offer.html", "/css/a.css", "//host/x"), else as written.
std::wstring resolve_reference(const std::wstring& base, const std::wstring& reference);

transfer_result run_http_transfer(const std::string& url, const transfer_limits& limits,
                                  const std::atomic<bool>& cancelled);

}  // namespace plx::htmlayout
