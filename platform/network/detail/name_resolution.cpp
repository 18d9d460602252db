// The machine's name resolution (see name_resolution.h).
#include "platform/network/detail/name_resolution.h"

#include <fstream>
#include <sstream>

#include "platform/network/detail/dns_client.h"
#include "platform/network/detail/network_config.h"
#include "platform/files/detail/paths.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool wanted(int family, const net_endpoint& e) { return family == 0 || e.family == family; }

std::string strip_dot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

std::vector<net_endpoint> hosts_file_addresses(const std::string& name, int family) {
  std::vector<net_endpoint> found;
  host_path hosts;
  if (windows_to_host(current_machine().system_dir() + L"\\drivers\\etc\\hosts", hosts) != 0 || !hosts.exists)
    return found;
  std::ifstream in(hosts.path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string address;
    if (!(words >> address)) continue;
    net_endpoint e;
    if (!parse_any_address(address, &e) || !wanted(family, e)) continue;
    std::string alias;
    while (words >> alias) {
      if (same_name(alias, name)) {
        found.push_back(e);
        break;
      }
    }
  }
  return found;
}

int resolve_machine_name(const std::string& requested, int family, std::vector<net_endpoint>* out) {
  out->clear();
  std::string name = requested;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  net_endpoint literal;
  if (parse_any_address(name, &literal)) {
    if (!wanted(family, literal)) return 11004;
    out->push_back(literal);
    return 0;
  }
  name = strip_dot(name);
  if (name.empty()) return 11001;
  if (same_name(name, "localhost")) {
    net_endpoint v4, v6;
    parse_address("127.0.0.1", 2, &v4);
    parse_address("::1", 23, &v6);
    if (family != 23) out->push_back(v4);
    if (family != 2) out->push_back(v6);
    return 0;
  }
  *out = hosts_file_addresses(name, family);
  if (!out->empty()) return 0;
  // The computer's own name is answered by the machine itself, never by a DNS server: without a hosts entry
  // it is unknown here, a machine without adapter addresses.
  if (same_name(name, to_utf8(current_machine().profile().computer_name))) return 11001;

  const std::vector<net_endpoint> servers = machine_dns_servers();
  if (servers.empty()) return 11001;
  bool name_exists = false;
  bool no_answer = false;
  for (const int f : {2, 23}) {
    if (!wanted(family, net_endpoint{f, {}, 0})) continue;
    const dns_outcome o = dns_query(name, f == 2 ? 1 : 28, servers, k_machine_dns_timeout_ms);
    if (o.status == 9003) continue;
    if (o.status == 9501) {
      name_exists = true;
      continue;
    }
    if (o.status != 0) {
      no_answer = true;
      continue;
    }
    name_exists = true;
    for (const dns_record& r : o.message.answers) {
      if ((r.type == 1 && f == 2) || (r.type == 28 && f == 23)) {
        net_endpoint e;
        e.family = f;
        std::copy(r.address.begin(), r.address.end(), e.address.begin());
        out->push_back(e);
      }
    }
  }
  if (!out->empty()) return 0;
  if (no_answer) return 11002;
  return name_exists ? 11004 : 11001;
}

}  // namespace plx::platform::detail
