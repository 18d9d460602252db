// The retry of a libcurl transfer over DNS over HTTPS: when a transfer fails because its host could not be
// resolved or reached in time, it runs once more on a duplicate of the easy handle that resolves names over
// each configured endpoint in turn ("/dns-query" of RFC 8484). The endpoint's own host is pinned from the
// machine's resolution, as every name libcurl meets. The endpoints and the limit on the duplicate's lookup and
// connect are the network settings (network_settings.h).
//
// Threading: a retry runs on the transfer's thread and touches only its handle.
#pragma once

namespace plx::net {

// Whether a libcurl result is one the retry is for: 6 (host not resolved), 7 (no connection), 28 (time-out;
// not retried once the request was sent).
bool IsDnsOverHttpsRetryResult(int curl_result);

// `easy` is the CURL* of the failed transfer, set up as it ran; `first` its result. Returns 0 when the transfer
// succeeded over an endpoint (then `easy` is the duplicate and the first handle is released), else `first`.
// `*name_lookups_allowed` is true while the duplicate runs, for the caller's resolver-start check. The
// duplicate's short connect time-out bounds its lookup and connect only, never the transfer.
int RetryOverDnsOverHttps(void*& easy, int first, bool* name_lookups_allowed);

}  // namespace plx::net
