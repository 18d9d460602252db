// The network layer's configuration (see network_settings.h).
#include "net/http/settings/network_settings.h"

#include <exception>

#include "base/lifetime/singleton.h"
#include "framework/settings/src/property/settings.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::net {

namespace {

struct SetRecord {
  tasklib::atomic_shared_ptr<const NetworkSettings> record;
};
using set_holder = lifetime::basic_singleton<SetRecord, lifetime::const_longevity_traits<10>>;

std::vector<std::wstring> ReadList(const wchar_t* path) {
  try {
    const std::shared_ptr<settings::ISettingsModule> module = settings::AcquireSettingsModule();
    settings::ISettings::WStringList list;
    if (module && module->GetPropertyOrDefaultStringVector(path, &list) == 0) return list;
  } catch (const std::exception&) {
    // No settings module in this process: the feature goes without its list.
  }
  return {};
}

}  // namespace

NetworkSettings GetNetworkSettings() {
  if (const auto record = set_holder::instance().record.load()) return *record;
  NetworkSettings read;
  read.publicDnsServers = ReadList(k_public_dns_servers_path);
  read.dnsOverHttpsEndpoints = ReadList(k_dns_over_https_endpoints_path);
  return read;
}

void SetNetworkSettings(std::shared_ptr<const NetworkSettings> settings) {
  set_holder::instance().record.store(std::move(settings));
}

}  // namespace plx::net
