// The DNS-over-HTTPS retry of libcurl transfers (see curl_doh_retry.h).
#include "net/http/resolution/curl_doh_retry.h"

#include <curl/curl.h>

#include <memory>

#include "net/http/resolution/machine_lookup.h"
#include "net/http/settings/network_settings.h"
#include "platform/base/wide.h"

namespace plx::net {

namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// "host:port:a,b" of the endpoint's host from the machine's resolution into `pins` (none for a literal host);
// false when the endpoint cannot be used without libcurl resolving a name itself.
bool PinEndpoint(const std::string& endpoint, Slist& pins) {
  CURLU* url = curl_url();
  if (!url) return false;
  bool usable = false;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(url, CURLUPART_URL, endpoint.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    usable = IsAddressLiteral(host);
    const auto addresses = usable ? std::vector<std::string>{} : LookUpOnMachine(platform::from_utf8(host));
    std::string line = std::string(host) + ":" + port + ":";
    for (std::size_t i = 0; i < addresses.size(); ++i) line += (i ? "," : "") + addresses[i];
    if (!addresses.empty()) {
      pins.reset(curl_slist_append(nullptr, line.c_str()));
      usable = pins != nullptr;
    }
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(url);
  return usable;
}

}  // namespace

bool IsDnsOverHttpsRetryResult(int curl_result) {
  return curl_result == CURLE_COULDNT_RESOLVE_HOST || curl_result == CURLE_COULDNT_CONNECT ||
         curl_result == CURLE_OPERATION_TIMEDOUT;
}

int RetryOverDnsOverHttps(void*& easy, int first, bool* name_lookups_allowed) {
  if (!IsDnsOverHttpsRetryResult(first)) return first;
  // A time-out after the request went out (a stalled body) found its server: another resolver changes nothing.
  long sent = 0;
  if (first == CURLE_OPERATION_TIMEDOUT && curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK &&
      sent > 0)
    return first;
  const NetworkSettings settings = GetNetworkSettings();
  const auto& endpoints = settings.dnsOverHttpsEndpoints;
  if (endpoints.empty()) return first;
  CURL* duplicate = curl_easy_duphandle(static_cast<CURL*>(easy));
  if (!duplicate) return first;
  curl_easy_setopt(duplicate, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(duplicate, CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(duplicate, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(duplicate, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(duplicate, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.dnsOverHttpsConnectLimit.count()));
  int result = first;
  *name_lookups_allowed = true;
  for (const auto& endpoint : endpoints) {
    const std::string url = platform::to_utf8(endpoint);
    Slist pins;
    if (!PinEndpoint(url, pins)) continue;
    curl_easy_setopt(duplicate, CURLOPT_RESOLVE, pins.get());
    if (curl_easy_setopt(duplicate, CURLOPT_DOH_URL, url.c_str()) != CURLE_OK) break;
    const CURLcode c = curl_easy_perform(duplicate);
    curl_easy_setopt(duplicate, CURLOPT_DOH_URL, nullptr);
    curl_easy_setopt(duplicate, CURLOPT_RESOLVE, nullptr);
    if (c == CURLE_OK) {
      result = 0;
      break;
    }
  }
  *name_lookups_allowed = false;
  if (result != 0) {
    curl_easy_cleanup(duplicate);
    return first;
  }
  curl_easy_setopt(duplicate, CURLOPT_DNS_CACHE_TIMEOUT, 60L);
  curl_easy_cleanup(static_cast<CURL*>(easy));
  easy = duplicate;
  return 0;
}

}  // namespace plx::net
