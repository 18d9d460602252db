#include "routing/registry/routing_map.h"

namespace plx::event_routing::impl {

void LogUnregistrationFailure(const std::exception& failure, const char* context) noexcept {
  log::Error(site("7E0A0101", __LINE__), failure, context);
}

}  // namespace plx::event_routing::impl
