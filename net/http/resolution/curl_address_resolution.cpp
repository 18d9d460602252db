// Name resolution and the transfer run of the libcurl transfers (see curl_address_resolution.h).
#include "net/http/resolution/curl_address_resolution.h"

#include <curl/curl.h>

#include "framework/exceptions/exceptions.h"
#include "net/http/resolution/curl_doh_retry.h"
#include "net/http/resolution/dns_queries.h"
#include "net/http/resolution/machine_lookup.h"
#include "platform/base/wide.h"

namespace plx::net {

namespace {

struct UrlParts {
  std::wstring host;
  std::uint16_t port = 0;
};

UrlParts SplitForResolution(const std::wstring& url) {
  UrlParts parts;
  CURLU* handle = curl_url();
  if (!handle) return parts;
  char* host = nullptr;
  char* port = nullptr;
  char* scheme = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, platform::to_utf8(url).c_str(), 0) == CURLUE_OK) {
    if (curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) parts.host = platform::from_utf8(host);
    if (curl_url_get(handle, CURLUPART_PORT, &port, 0) == CURLUE_OK) {
      parts.port = static_cast<std::uint16_t>(std::stoul(port));
    } else if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      const std::string s = scheme;
      parts.port = s == "http" ? 80 : s == "https" ? 443 : 0;
    }
  }
  curl_free(host);
  curl_free(port);
  curl_free(scheme);
  curl_url_cleanup(handle);
  return parts;
}

std::vector<ResolveEntry> Query(const UrlParts& target, const HttpSettings& settings,
                                const std::vector<std::wstring>& servers) {
  if (settings.ipVersion == HttpSettings::IpV4Only)
    return ResolveToEntriesIPv4(target.host, target.port, settings.resolveTimeout, servers);
  if (settings.ipVersion == HttpSettings::IpV6Only)
    return ResolveToEntriesIPv6(target.host, target.port, settings.resolveTimeout, servers);
  return ResolveToEntries(target.host, target.port, settings.resolveTimeout, servers);
}

}  // namespace

std::vector<std::string> CurlResolveLines(const std::wstring& url, const HttpSettings& settings, bool through_proxy) {
  const UrlParts target = SplitForResolution(url);
  const ResolveEntry* fixed = nullptr;
  for (const auto& e : settings.resolveList) {
    if (e.host == target.host && e.port == target.port) {
      fixed = &e;
      break;
    }
  }
  std::vector<ResolveEntry> entries;
  // An address needs no lookup.
  const bool literal = IsAddressLiteral(platform::to_utf8(target.host));
  if (!through_proxy && !literal && (!fixed || fixed->alsoLookUp)) {
    try {
      entries = Query(target, settings, {});
    } catch (const exceptions::error&) {
      if (settings.fallbackDnsServers.empty()) throw;
      entries = Query(target, settings, settings.fallbackDnsServers);
    }
  }
  if (entries.empty()) entries = settings.resolveList;
  std::vector<std::string> lines;
  for (const auto& e : entries) {
    lines.push_back(platform::to_utf8(e.host) + ":" + std::to_string(e.port) + ":" + platform::to_utf8(e.address));
  }
  return lines;
}

void* SetResolveList(void* easy, const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) break;
    list = grown;
  }
  if (list) curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_RESOLVE, list);
  return list;
}

void ReleaseResolveList(void* easy, void* list) {
  curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_RESOLVE, nullptr);
  curl_slist_free_all(static_cast<curl_slist*>(list));
}

int RunCurlTransfer(void*& easy, const std::wstring& url, std::int32_t ipVersion, bool* name_lookups_allowed) {
  CURL* handle = static_cast<CURL*>(easy);
  CURLcode c;
  // An IPv6 address in the URL cannot be reached over IPv4: libcurl would end that attempt with "could not
  // connect", which neither tries IPv6 nor is a resolution failure, and the retry would ask other resolvers.
  const std::wstring host = SplitForResolution(url).host;
  if (ipVersion == HttpSettings::IpAny && !host.empty() && host.front() == L'[') ipVersion = HttpSettings::IpV6Only;
  if (ipVersion == HttpSettings::IpAny) {
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    c = curl_easy_perform(handle);
    if (c == CURLE_COULDNT_RESOLVE_PROXY || c == CURLE_COULDNT_RESOLVE_HOST) {
      curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V6));
      c = curl_easy_perform(handle);
    }
  } else {
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE,
                     static_cast<long>(ipVersion == HttpSettings::IpV6Only ? CURL_IPRESOLVE_V6 : CURL_IPRESOLVE_V4));
    c = curl_easy_perform(handle);
  }
  return RetryOverDnsOverHttps(easy, c, name_lookups_allowed);
}

}  // namespace plx::net
