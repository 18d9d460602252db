// The connectivity trackers (see network_connectivity.h).
#include "remote/corvil/network_connectivity.h"

#include "remote/corvil/connectivity_levels.h"

#include <algorithm>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_adapters.h"
#include "routing/client/client.h"

namespace plx::nixo::detail {

namespace {

constexpr const char* k_source = "C0A1D1E7";
constexpr const char* k_query = "app.nixo.global.get_connectivity";

}  // namespace

struct ConnectivityTracker::State {
  explicit State(const char* log_tag) : tag(log_tag) {}

  const char* tag;
  std::atomic<connectivity_e> ipv4{k_internet_connectivity};
  std::atomic<connectivity_e> ipv6{k_internet_connectivity};
  std::mutex callback_lock;
  std::function<void(connectivity_e)> callback;

  log::LogSite site(int line) const { return log::LogSite(tag, k_source, line); }
  connectivity_e overall() const { return std::max(ipv4.load(), ipv6.load()); }

  void store(const Json::Value& levels) {
    const ConnectivityLevels read = ReadConnectivityLevels(levels, tag);
    ipv4.store(read.ipv4);
    ipv6.store(read.ipv6);
  }
  // True when the service answered an object (then stored); framework errors propagate.
  bool query() {
    Json::Value output;
    Json::Value error;
    const bool handled = event_routing::SendJsonRequest(k_query, Json::Value(false), output, error, {});
    if (!handled || !output.isObject()) return false;
    store(output);
    return true;
  }
  // Under the lock, so that no call starts once the owner dropped the callback.
  void notify() {
    std::lock_guard<std::mutex> guard(callback_lock);
    if (callback) callback(overall());
  }

  void on_initialized(const Json::Value&) {
    bool stored = false;
    try {
      stored = query();
    } catch (const exceptions::error& e) {
      log::Error(site(__LINE__), e, "Connectivity query failed");
    }
    if (stored) notify();
    log::Debug(site(__LINE__), "Internet connectivity: {}", overall());
  }
  void on_changed(const Json::Value& content) {
    store(content.isObject() ? content["connectivity"] : Json::Value::nullSingleton());
    log::Debug(site(__LINE__), "Internet connectivity: {}", overall());
    notify();
  }
};

ConnectivityTracker::ConnectivityTracker(const char* tag) : state_(std::make_shared<State>(tag)) {
  try {
    state_->query();
  } catch (const exceptions::error&) {
    // No service (or none answering): the levels stay 500, online.
  }
  log::Debug(state_->site(__LINE__), "Internet connectivity: {}", state_->overall());
  // The handlers hold the state, not the tracker: one still running after the destructor finds no callback.
  const auto json_handler = [](std::shared_ptr<State> s, void (State::*handle)(const Json::Value&)) {
    return [s = std::move(s), handle](const std::string&, const event_routing::const_data_ptr& data,
                                      const event_routing::routing_parameters& parameters) {
      Json::Value content;
      if (const Json::Value* json = serialization::ToJsonValue(data, content, parameters)) ((*s).*handle)(*json);
    };
  };
  std::lock_guard<std::mutex> guard(registrations_lock_);
  registrations_.push_back(event_routing::RegisterEventHandler(
      "app.nixo.initialized", json_handler(state_, &State::on_initialized), "network connectivity tracker"));
  registrations_.push_back(event_routing::RegisterEventHandler("app.nixo.global.connectivity_changed",
                                                               json_handler(state_, &State::on_changed),
                                                               "network connectivity tracker"));
}

void ConnectivityTracker::OnServiceInitialized(const std::string&, const Json::Value& content) {
  state_->on_initialized(content);
}

void ConnectivityTracker::OnConnectivityChanged(const std::string&, const Json::Value& content) {
  state_->on_changed(content);
}

ConnectivityTracker::~ConnectivityTracker() {
  {
    std::lock_guard<std::mutex> guard(registrations_lock_);
    registrations_.clear();
  }
  SetCallback(nullptr);
}

connectivity_e ConnectivityTracker::Ipv4() const { return state_->ipv4.load(); }
connectivity_e ConnectivityTracker::Ipv6() const { return state_->ipv6.load(); }
connectivity_e ConnectivityTracker::Overall() const { return state_->overall(); }

void ConnectivityTracker::SetCallback(std::function<void(connectivity_e)> callback) {
  std::lock_guard<std::mutex> guard(state_->callback_lock);
  state_->callback = std::move(callback);
}

}  // namespace plx::nixo::detail

namespace plx::corvilsync {

NetworkConnectivity::NetworkConnectivity() : ConnectivityTracker("corvsync") {}

}  // namespace plx::corvilsync

namespace plx::ntp_time {

NetworkConnectivity::NetworkConnectivity() : ConnectivityTracker("ntp_time") {}

}  // namespace plx::ntp_time
