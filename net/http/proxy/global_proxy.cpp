// The process-wide proxy (see global_proxy.h).
#include "net/http/proxy/global_proxy.h"

#include <atomic>

#include "base/diagnostics/reports.h"
#include "base/storage/typed_values.h"

namespace plx::net {

namespace {

constexpr char k_slot[] = "plx::net::GlobalProxy";
using holder = std::shared_ptr<const ProxySettings>;

std::atomic<bool> g_reported{false};

}  // namespace

std::shared_ptr<const ProxySettings> GlobalProxy::Get() {
  storage::storage_lock lock;
  const auto stored = storage::read_process_value<void*>(k_slot);
  if (!stored || !*stored) return nullptr;
  return *static_cast<const holder*>(*stored);
}

void GlobalProxy::Set(std::shared_ptr<const ProxySettings> settings) {
  auto* copy = new holder(std::move(settings));
  storage::storage_lock lock;
  const auto previous = storage::read_process_value<void*>(k_slot);
  try {
    storage::write_process_value<void*>(k_slot, copy);
  } catch (...) {
    delete copy;
    throw;
  }
  if (previous && *previous) delete static_cast<holder*>(*previous);
}

std::shared_ptr<const ProxySettings> GlobalProxy::GetOrDefault() {
  if (auto settings = Get()) return settings;
  if (!g_reported.exchange(true)) {
    exceptions::dump::raise_report("Global proxy is not initialised for this process, call http_proxy_loader",
                                   exceptions::dump::kind::standard);
  }
  static const std::shared_ptr<const ProxySettings> defaults = ProxySettings::Make();
  return defaults;
}

}  // namespace plx::net
