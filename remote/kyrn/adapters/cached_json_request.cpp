#include "remote/kyrn/adapters/cached_json_request.h"

#include <utility>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"

namespace plx::adapters {

namespace {

constexpr const char* k_tag = "kyrn_suite";
constexpr const char* k_source = "5E81C2B1";

}  // namespace

CachedJsonRequest::CachedJsonRequest(std::string path, IEventRouting& routing, std::recursive_mutex& mutex)
    : path_(std::move(path)), routing_(routing), mutex_(mutex) {
  changed_ = routing_.AddJsonEventHandler(path_ + "_evt", [this](const Json::Value&, const RoutingParameters&) {
    const std::lock_guard lock(mutex_);
    cached_ = false;
  });
}

void CachedJsonRequest::Get() {
  {
    const std::lock_guard lock(mutex_);
    if (cached_) return;
  }
  log::Info(log::LogSite(k_tag, k_source, __LINE__), "About to send request to {}", path_);
  try {
    Json::Value reply = routing_.SendJsonRequest(path_, Json::Value(), {});
    const std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    cached_ = true;
  } catch (const plx::exceptions::detail::base& e) {
    log::Error(log::LogSite(k_tag, k_source, __LINE__), e, "Request to {} failed", path_);
  }
}

Json::Value CachedJsonRequest::Cached() const {
  const std::lock_guard lock(mutex_);
  return reply_;
}

}  // namespace plx::adapters
