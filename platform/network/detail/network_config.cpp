// The machine's network facts, read from the profile document (see network_config.h).
#include "platform/network/detail/network_config.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine.h"
#include "platform/crypto/trusted_roots.h"

namespace plx::platform::detail {

namespace {

const Json::Value& network_section() { return current_machine().profile().document["network"]; }

// "endpoints" first, then the older "dns_endpoints"; the first mapping of an address wins.
template <typename F>
bool for_each_mapping(F&& f) {
  for (const char* name : {"endpoints", "dns_endpoints"}) {
    const Json::Value& map = network_section()[name];
    if (!map.isObject()) continue;
    for (const std::string& key : map.getMemberNames()) {
      net_endpoint named;
      net_endpoint loopback;
      if (!map[key].isString() || !parse_endpoint(key, 53, &named) ||
          !parse_endpoint(map[key].asString(), 53, &loopback))
        continue;
      if (f(named, loopback)) return true;
    }
  }
  return false;
}

std::string without_brackets(std::string text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

std::vector<net_endpoint> machine_dns_servers() {
  std::vector<net_endpoint> servers;
  for (const Json::Value& v : network_section()["dns_servers"]) {
    net_endpoint e;
    if (v.isString() && parse_any_address(without_brackets(v.asString()), &e)) {
      e.port = 53;
      servers.push_back(e);
    }
  }
  return servers;
}

bool loopback_endpoint_of(const net_endpoint& named, net_endpoint* out) {
  return for_each_mapping([&](const net_endpoint& key, const net_endpoint& loopback) {
    if (key.family != named.family || key.address != named.address) return false;
    *out = loopback;
    return true;
  });
}

bool is_loopback(const net_endpoint& e) {
  if (e.family == 2) return e.address[0] == 127;
  if (e.family != 23) return false;
  static constexpr std::array<std::uint8_t, 16> k_v6_loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr std::array<std::uint8_t, 12> k_v4_mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (e.address == k_v6_loopback) return true;
  return std::equal(k_v4_mapped.begin(), k_v4_mapped.end(), e.address.begin()) && e.address[12] == 127;
}

bool route_destination(const net_endpoint& to, net_endpoint* target, bool* mapped) {
  *target = to;
  *mapped = loopback_endpoint_of(to, target);
  return *mapped || is_loopback(to);
}

}  // namespace plx::platform::detail

namespace plx::platform {

std::string trusted_roots_pem() {
  std::string pem;
  const machine& m = current_machine();
  for (const Json::Value& v : m.profile().document["network"]["trusted_roots"]) {
    if (!v.isString()) continue;
    const std::filesystem::path relative = std::filesystem::path(v.asString()).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") continue;
    std::ifstream in(m.root() / relative, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    pem += text.str();
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
  }
  return pem;
}

}  // namespace plx::platform
