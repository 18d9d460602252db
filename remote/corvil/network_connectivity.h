// What the suite's connectivity service says of the machine's Internet access: two levels, one per IP family,
// asked of the service once at construction and then followed through its events ("app.nixo.initialized",
// "app.nixo.global.connectivity_changed"). Only the larger level matters to the owners: 500 is "connected to
// the Internet", anything else offline. A tracker that never hears from the service reports online.
// `plx::corvilsync::NetworkConnectivity` belongs to the remote-configuration syncer (log tag "corvsync"),
// `plx::ntp_time::NetworkConnectivity` to the network-time module (log tag "ntp_time"), which also installs a
// change callback.
//
// Threading: constructed and destroyed on the owner's thread; the handlers run on the bus's handler threads
// while any thread reads the levels (each a whole 32-bit value). The change callback runs on the handler's
// thread and is never called once the destructor has begun.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "framework/registrations/keep_registered.h"

namespace plx::nixo {

// The service's connectivity level; 500 means Internet connectivity, 0 no value.
using connectivity_e = std::uint32_t;
inline constexpr connectivity_e k_internet_connectivity = 500;

namespace detail {

// The behaviour both trackers share; `tag` is the log component tag.
class ConnectivityTracker {
 public:
  ConnectivityTracker(const ConnectivityTracker&) = delete;
  ConnectivityTracker& operator=(const ConnectivityTracker&) = delete;

  connectivity_e Ipv4() const;
  connectivity_e Ipv6() const;
  // The larger of the two levels.
  connectivity_e Overall() const;
  bool IsOnline() const { return Overall() == k_internet_connectivity; }

  void OnServiceInitialized(const std::string& path, const Json::Value& content);
  void OnConnectivityChanged(const std::string& path, const Json::Value& content);

 protected:
  explicit ConnectivityTracker(const char* tag);
  ~ConnectivityTracker();
  void SetCallback(std::function<void(connectivity_e)> callback);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::mutex registrations_lock_;
  std::vector<std::shared_ptr<tasklib::keep_registered>> registrations_;
};

}  // namespace detail

}  // namespace plx::nixo

namespace plx::corvilsync {

class NetworkConnectivity : public nixo::detail::ConnectivityTracker {
 public:
  NetworkConnectivity();
};

}  // namespace plx::corvilsync

namespace plx::ntp_time {

class NetworkConnectivity : public nixo::detail::ConnectivityTracker {
 public:
  NetworkConnectivity();
  // Assigned once by the owner right after construction; called with the overall level after each change.
  void SetChangeCallback(std::function<void(nixo::connectivity_e)> callback) { SetCallback(std::move(callback)); }
};

}  // namespace plx::ntp_time
