// The machine's network facts, read from the profile document (see network_config.h).
#include "platform/network/detail/network_config.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine.h"
#include "platform/crypto/trusted_roots.h"

namespace plx::platform::detail {

namespace {

const Json::Value& network_section() { return current_machine().profile().document["network"]; }

template <typename F>
bool for_each_mapping(F&& f) {
  const Json::Value& map = network_section()["dns_endpoints"];
  if (!map.isObject()) return false;
  for (const std::string& key : map.getMemberNames()) {
    net_endpoint named;
    net_endpoint loopback;
    if (!map[key].isString() || !parse_endpoint(key, 53, &named) || !parse_endpoint(map[key].asString(), 53, &loopback))
      continue;
    if (f(named, loopback)) return true;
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
