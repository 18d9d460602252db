#include "framework/engine_forwarders/rpc_enable.h"

#include <exception>
#include <utility>

#include "base/log/log_site.h"
#include "base/log/logger.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing::rpc {

Enable::Enable(endpoint_descr primary, std::int32_t trust_level, trust_predicate trust, session_filter filter) {
  RpcModuleInterface().Acquire()->Initialize(primary, RpcEndpointFlags::none, trust_level, std::move(trust),
                                             std::move(filter));
  enabled_ = true;
}

Enable::~Enable() {
  if (!enabled_) return;
  try {
    RpcModuleInterface().Acquire()->Close(threading::timeout_from_seconds(5));
  } catch (const std::exception& failure) {
    log::LogException(log::GetLogModule(), log::LogSite("event_r_rpc", "D8D275DD", 137), failure,
                      "plx::event_routing::rpc::Enable::~Enable");
  } catch (...) {
    // Whatever else the close throws, the owner's destruction goes on.
  }
}

}  // namespace plx::event_routing::rpc
