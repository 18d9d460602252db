// Name resolution of the libcurl transfers of the HTTP library: the URL's host is resolved here (DNS queries of
// the system's servers, then the settings' fallback servers) or taken from the settings' resolve list, and the
// addresses are pinned in libcurl; the transfer then runs over IPv4 first when no family is chosen, and once
// more over DNS over HTTPS when its host could not be resolved or reached (curl_doh_retry.h).
//
// Threading: stateless; a transfer runs on the caller's thread.
#pragma once

#include <string>
#include <vector>

#include "net/http/settings/http_settings.h"

namespace plx::net {

// The CURLOPT_RESOLVE lines ("host:port:addresses", UTF-8) for a transfer of `url`. Through a proxy the target
// host is not resolved here (the proxy resolves it): only the resolve list applies. A failed DNS query throws
// plx::exceptions::error when no fallback server answers either.
std::vector<std::string> CurlResolveLines(const std::wstring& url, const HttpSettings& settings, bool through_proxy);

// Sets CURLOPT_RESOLVE on `easy` (a CURL*) to `lines`; the returned list (a curl_slist*, or null) must live
// until the transfer ends and be released with ReleaseResolveList after the handle's reference is cleared.
void* SetResolveList(void* easy, const std::vector<std::string>& lines);
void ReleaseResolveList(void* easy, void* list);

// Performs `easy`, whose URL is `url`: with ipVersion "any", over IPv4 first and once more over IPv6 when the
// name (of the host or the proxy) did not resolve, or over IPv6 alone for an IPv6 address in the URL; then the
// DNS-over-HTTPS retry, which may replace `easy`. The libcurl result.
int RunCurlTransfer(void*& easy, const std::wstring& url, std::int32_t ipVersion, bool* name_lookups_allowed);

}  // namespace plx::net
