// Monitoring over RPC: a monitor in another process subscribes, through a request to one of this process's
// endpoints, to the events, requests or driftons whose paths match a mask; every matching message this
// process handles on its bus, or sends over RPC, is then described in a record and sent back to the monitor
// as an event on the path it chose. A subscription ends with a stop request or when the monitor's endpoint disconnects.
// A subscription is taken only over RPC, from a caller the receiving endpoint trusts and lets send that
// request, and only when both endpoints can be resolved; a failing send to one monitor is logged and the
// others still get their record.
//
// Threading: the handlers and the monitor callbacks run on the bus's threads; the subscriptions are under a
// shared mutex (callbacks hold it only to copy their targets), each monitor's registration under a lock of
// its own, which is released before a replaced registration is ended.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/registrations/registrations.h"
#include "routing/interfaces.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/impl/monitoring/send_monitoring.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing::rpc::impl {

class Module;
class RpcEndpoint;

struct MonitorTarget {
  std::string target;
  endpoint_descr sender;
  std::wstring receiver_name;
  std::shared_ptr<RpcEndpoint> endpoint;
};

class MonitorSubscriptions {
 public:
  explicit MonitorSubscriptions(Module& module) : module_(module) {}

  enum class added { first, more, refused };
  // Refused when the start request did not come over RPC from a caller the receiving endpoint trusts and
  // lets send `request_path`, or when an endpoint cannot be resolved.
  added Add(const std::string& key, const std::string& mask, const std::string& target,
            const routing_parameters& parameters, const std::string& request_path);
  // True when the key has no subscription afterwards.
  bool Remove(const std::string& key, const std::string& mask, const std::string& target,
              const routing_parameters& parameters);
  std::vector<MonitorTarget> Match(const std::string& key, const std::string& path) const;
  bool HasNone(const std::string& key) const;
  // The keys that lost their last subscription, in key order.
  std::vector<std::string> RemoveEndpoint(const std::wstring& connection_string);

 private:
  struct subscription {
    std::string mask;
    bool exact = true;
    std::string target;
    std::wstring receiver_name;
    std::wstring sender_name;
    endpoint_descr sender;
    std::shared_ptr<RpcEndpoint> endpoint;
  };

  Module& module_;
  mutable threading::recursive_shared_mutex lock_;
  std::map<std::string, std::vector<subscription>> by_key_;
};

// The monitor of one message kind: its start and stop requests, the disconnection event, and its
// registrations with the bus, one per key while the key has subscriptions (for requests, driftons and the
// default channel's events also with the module's monitors of what this process sends).
class MessageMonitor : public std::enable_shared_from_this<MessageMonitor> {
 public:
  MessageMonitor(Module& module, monitored_kind kind);
  ~MessageMonitor();
  MessageMonitor(const MessageMonitor&) = delete;
  MessageMonitor& operator=(const MessageMonitor&) = delete;

  // Registers the three handlers (not in the constructor: they refer to the object weakly).
  void Start();

 private:
  bool HandleStart(const std::string& path, const const_data_ptr& input, data_ptr& output,
                   const routing_parameters& parameters);
  bool HandleStop(const std::string& path, const const_data_ptr& input, data_ptr& output,
                  const routing_parameters& parameters);
  void Update(const std::string& key);
  cookie_ptr Register(const std::string& key);
  void OnEvent(const std::string& channel, const std::string& path, const const_data_ptr& data,
               const routing_parameters& parameters, const monitor::event_handling_info_2& info);
  template <class Tuple, class Info>
  void OnCall(const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
              const const_data_ptr& error, const routing_parameters& parameters, const Info& info,
              std::exception_ptr failure);

  Module& module_;
  monitored_kind kind_;
  MonitorSubscriptions subscriptions_;
  tasklib::registrations handlers_;
  std::mutex registration_lock_;
  std::map<std::string, cookie_ptr> registrations_;
};

// The three monitors of the process's module, in the order event, request, drifton.
std::vector<std::shared_ptr<MessageMonitor>> CreateMonitors(Module& module);

}  // namespace plx::event_routing::rpc::impl
