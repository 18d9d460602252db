#include "services/dorad_connector.h"

#include <mutex>
#include <utility>

namespace plx::services {

namespace {

std::mutex g_lock;
DoradConnector::Factory g_factory;
std::unique_ptr<DoradConnector> g_connector;
int g_references = 0;

}  // namespace

DoradConnector* DoradConnector::Create(const std::wstring& read_only_path, const std::wstring& read_write_path,
                                       int kind) {
  std::lock_guard guard(g_lock);
  if (!g_connector && g_factory) g_connector = g_factory(read_only_path, read_write_path, kind);
  if (!g_connector) return nullptr;
  ++g_references;
  return g_connector.get();
}

void DoradConnector::SetFactory(Factory factory) {
  std::lock_guard guard(g_lock);
  g_factory = std::move(factory);
}

void DoradConnector::Release() {
  std::unique_ptr<DoradConnector> last;
  {
    std::lock_guard guard(g_lock);
    if (g_connector.get() != this || g_references == 0) return;
    if (--g_references == 0) last = std::move(g_connector);
  }
}

}  // namespace plx::services
