// The second try of a transfer whose host did not resolve: the host asked of the fallback DNS servers through
// the c-ares back-end and pinned (see curl_transfer.h).
#include <sstream>

#include "net/dns/ares_resolver.h"
#include "net/http/resolution/machine_lookup.h"
#include "net/http/transfer/curl_http.h"
#include "net/http/transfer/curl_transfer.h"
#include "net/transport/ip_address.h"

namespace plx::http {

namespace {

constexpr std::uint32_t k_budget_ms = 5000;

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

bool CurlTransfer::PinFromFallbackServers(CURL* easy, Context& c, std::uint16_t port, CurlSlist& pins) {
  if (c.host.empty() || net::IsAddressLiteral(c.host)) return true;
  const auto servers = Split(net::GetFallbackDnsServers());
  if (servers.empty()) return true;
  auto resolver = downloader::AresDnsResolver::Create(servers);
  if (!resolver) return true;
  resolver->AddHosts(c.host, downloader::HostFamilyIPv4);
  resolver->AddHosts(c.host, downloader::HostFamilyIPv6);
  const auto& answer = resolver->Resolve(k_budget_ms);
  const auto found = answer.find(c.host);
  if (found == answer.end() || found->second.empty()) return true;
  std::string line = c.host + ":" + std::to_string(port) + ":";
  bool first = true;
  for (const auto& bytes : found->second) {
    line += (first ? "" : ",") + downloader::IpAddress(bytes).ToString();
    first = false;
  }
  curl_slist* grown = curl_slist_append(pins.get(), line.c_str());
  if (!grown) return false;
  pins.release();
  pins.reset(grown);
  return curl_easy_setopt(easy, CURLOPT_RESOLVE, pins.get()) == CURLE_OK;
}

}  // namespace plx::http
