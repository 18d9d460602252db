#include "routing/rpc/impl/monitoring/monitoring.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/log/front_end.h"
#include "framework/registrations/keep_registered.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "routing/rpc/data/composite_types.h"
#include "routing/rpc/data/monitoring_data.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/monitoring/rpc_callers.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "15A2200C";
constexpr const char* k_description = "event_routing_rpc::Monitoring";
constexpr const char* k_disconnected = "event_routing.rpc.endpoint.disconnected";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

struct kind_paths {
  const char* start;
  const char* stop;
};

kind_paths PathsOf(monitored_kind kind) {
  switch (kind) {
    case monitored_kind::event:
      return {"debug.event_routing.rpc.monitor.start.channel_event.2",
              "debug.event_routing.rpc.monitor.stop.channel_event.2"};
    case monitored_kind::request:
      return {"debug.event_routing.rpc.monitor.start.request.3", "debug.event_routing.rpc.monitor.stop.request.3"};
    case monitored_kind::drifton:
      break;
  }
  return {"debug.event_routing.rpc.monitor.start.drifton.3", "debug.event_routing.rpc.monitor.stop.drifton.3"};
}

// The mask without its one trailing "*", and whether it had none.
std::pair<std::string, bool> SplitMask(const std::string& mask) {
  if (!mask.empty() && mask.back() == '*') return {mask.substr(0, mask.size() - 1), false};
  return {mask, true};
}

// The start or stop input as (key, mask, target): three strings for events, two for the others.
std::optional<std::array<std::string, 3>> Input(monitored_kind kind, const const_data_ptr& input) {
  if (kind == monitored_kind::event) {
    const auto three = TypedInput<string_tuple<3>>(input);
    if (!three) return std::nullopt;
    return three->values;
  }
  const auto two = TypedInput<string_tuple<2>>(input);
  if (!two) return std::nullopt;
  return std::array<std::string, 3>{"", two->values[0], two->values[1]};
}

data_ptr Reply(monitored_kind kind, const std::string& path, const routing_parameters& parameters) {
  if (kind == monitored_kind::event) return MakeTypedOutput(path, parameters, ignore_tuple<3>{});
  return MakeTypedOutput(path, parameters, ignore_tuple<2>{});
}

// The JSON form of message data: its conversion, else its type and bytes as unknown data.
std::optional<Json::Value> JsonForm(const const_data_ptr& data) {
  if (!data) return std::nullopt;
  const std::shared_ptr<serialization::IJsonConversionModule> json = serialization::JsonConversion();
  Json::Value converted;
  try {
    converted = json->DataToJson(data);
  } catch (const std::exception&) {
    converted = Json::Value();
  }
  if (!converted.isNull()) return converted;
  Json::Value unknown(Json::objectValue);
  unknown["type"] = data->GetData().GetTypeName();
  unknown["data"] = Json::Value(Json::arrayValue);
  if (data->GetData().IsSerializable()) {
    const std::uint8_t* bytes = nullptr;
    const std::size_t count = data->GetData().GetSerializedData(&bytes);
    for (std::size_t i = 0; i < count; ++i) unknown["data"].append(bytes[i]);
  }
  return json->WrapJsonEnvelope(unknown, "struct plx::serialization::unknown_data");
}

template <class Tuple>
void Send(const MonitorTarget& target, Tuple tuple) {
  EnsureMonitoringTypesRegistered();
  data_ptr holder = serialization::BinSerialization()->CreateData(Tuple::data_type_name);
  auto* typed = holder ? serialization::DataAs<serialization::ConcreteData<Tuple>>(*holder) : nullptr;
  const routing_parameters parameters{{"do_not_monitor", {1, ""}}};
  if (!typed) throw data_type_not_registered("Event", target.target, parameters, Tuple::data_type_name);
  typed->SetValue(std::move(tuple));
  if (!target.endpoint) throw exceptions::error("plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL.");
  target.endpoint->BroadcastEvent(target.sender, 0, target.target, holder, parameters);
}

// Sends to each target; a failure is logged for that target and the next one still gets its record.
template <class Tuple, class Fill>
void SendToAll(const std::vector<MonitorTarget>& targets, const std::string& path, Fill fill) {
  for (const MonitorTarget& target : targets) {
    Tuple tuple;
    if (!fill(target, tuple)) continue;
    tuple.record.sender = target.receiver_name;
    try {
      Send(target, std::move(tuple));
    } catch (const std::exception& failure) {
      log::Warning(site(__LINE__), L"Monitoring: the record of {} could not be sent to {}: {}",
                   strings::FromUtf8(path.data(), path.size()), target.sender.GetConnectionString(0),
                   strings::FromUtf8(failure.what(), std::char_traits<char>::length(failure.what())));
    }
  }
}

// One cookie for the bus's registration and the module's: releasing it ends both.
cookie_ptr BothRegistrations(cookie_ptr bus, cookie_ptr sent) {
  return tasklib::make_reg_cookie([bus = std::move(bus), sent = std::move(sent)]() mutable {
    sent.reset();
    bus.reset();
  });
}

}  // namespace

// --- subscriptions ---

MonitorSubscriptions::added MonitorSubscriptions::Add(const std::string& key, const std::string& mask,
                                                      const std::string& target,
                                                      const routing_parameters& parameters,
                                                      const std::string& request_path) {
  const endpoint_descr sender = SenderEndpointDescr(parameters);
  if (sender.name.empty()) return added::refused;
  std::shared_ptr<RpcEndpoint> endpoint = AcceptingEndpoint(module_, parameters, request_path);
  if (!endpoint) return added::refused;
  subscription made;
  std::tie(made.mask, made.exact) = SplitMask(mask);
  made.target = target;
  made.receiver_name = endpoint->GetFullDescription().connection_string;
  made.sender_name = sender.GetConnectionString(0);
  made.sender = sender;
  made.endpoint = std::move(endpoint);
  const std::unique_lock<threading::recursive_shared_mutex> guard(lock_);
  std::vector<subscription>& list = by_key_[key];
  list.push_back(std::move(made));
  return list.size() == 1 ? added::first : added::more;
}

bool MonitorSubscriptions::Remove(const std::string& key, const std::string& mask, const std::string& target,
                                  const routing_parameters& parameters) {
  // Named variables, not a structured binding: clang before 16 cannot capture a binding in the lambda below.
  const std::pair<std::string, bool> split = SplitMask(mask);
  const std::string& bare = split.first;
  const bool exact = split.second;
  const std::wstring receiver = GetReceiverEndpointDescr(parameters).GetConnectionString(0);
  const std::wstring sender = SenderEndpointDescr(parameters).GetConnectionString(0);
  const std::unique_lock<threading::recursive_shared_mutex> guard(lock_);
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return true;
  std::vector<subscription>& list = found->second;
  const auto match = std::find_if(list.begin(), list.end(), [&](const subscription& s) {
    return s.mask == bare && s.exact == exact && s.target == target &&
           CanonicalConnectionString(s.receiver_name) == CanonicalConnectionString(receiver) &&
           s.sender_name == sender;
  });
  if (match != list.end()) list.erase(match);
  if (!list.empty()) return false;
  by_key_.erase(found);
  return true;
}

std::vector<MonitorTarget> MonitorSubscriptions::Match(const std::string& key, const std::string& path) const {
  std::vector<MonitorTarget> targets;
  const std::shared_lock<threading::recursive_shared_mutex> guard(lock_);
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return targets;
  for (const subscription& s : found->second) {
    const bool matches = s.exact ? path == s.mask : s.mask.size() < path.size() && path.compare(0, s.mask.size(), s.mask) == 0;
    if (matches) targets.push_back({s.target, s.sender, s.receiver_name, s.endpoint});
  }
  return targets;
}

bool MonitorSubscriptions::HasNone(const std::string& key) const {
  const std::shared_lock<threading::recursive_shared_mutex> guard(lock_);
  return by_key_.find(key) == by_key_.end();
}

std::vector<std::string> MonitorSubscriptions::RemoveEndpoint(const std::wstring& connection_string) {
  const std::wstring gone = CanonicalConnectionString(connection_string);
  std::vector<std::string> emptied;
  const std::unique_lock<threading::recursive_shared_mutex> guard(lock_);
  for (auto it = by_key_.begin(); it != by_key_.end();) {
    std::erase_if(it->second, [&](const subscription& s) { return s.sender_name == gone; });
    if (it->second.empty()) {
      emptied.push_back(it->first);
      it = by_key_.erase(it);
    } else {
      ++it;
    }
  }
  return emptied;
}

// --- monitors ---

MessageMonitor::MessageMonitor(Module& module, monitored_kind kind)
    : module_(module), kind_(kind), subscriptions_(module) {}

MessageMonitor::~MessageMonitor() {
  handlers_.clear();
  std::map<std::string, cookie_ptr> released;
  {
    const std::lock_guard<std::mutex> guard(registration_lock_);
    released.swap(registrations_);
  }
}

void MessageMonitor::Start() {
  EnsureCompositeTypesRegistered();
  const kind_paths paths = PathsOf(kind_);
  const std::weak_ptr<MessageMonitor> weak = weak_from_this();
  handlers_.add(RegisterRequestHandler(
      paths.start,
      [weak](const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr&,
             const routing_parameters& parameters) {
        const auto self = weak.lock();
        return self && self->HandleStart(path, input, output, parameters);
      },
      k_description));
  handlers_.add(RegisterRequestHandler(
      paths.stop,
      [weak](const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr&,
             const routing_parameters& parameters) {
        const auto self = weak.lock();
        return self && self->HandleStop(path, input, output, parameters);
      },
      k_description));
  handlers_.add(RegisterEventHandler(
      k_disconnected,
      [weak](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        const auto self = weak.lock();
        std::wstring buffer;
        const std::wstring* name = DataToWideString(data, buffer);
        if (!self || !name) return;
        const std::vector<std::string> emptied = self->subscriptions_.RemoveEndpoint(*name);
        if (self->kind_ == monitored_kind::event) {
          for (const std::string& key : emptied) self->Update(key);
        } else if (!emptied.empty()) {
          self->Update({});
        }
      },
      k_description));
}

bool MessageMonitor::HandleStart(const std::string& path, const const_data_ptr& input, data_ptr& output,
                                 const routing_parameters& parameters) {
  const auto fields = Input(kind_, input);
  if (!fields) return false;
  data_ptr reply = Reply(kind_, path, parameters);
  const MonitorSubscriptions::added result =
      subscriptions_.Add((*fields)[0], (*fields)[1], (*fields)[2], parameters, path);
  if (result == MonitorSubscriptions::added::refused) {
    log::Warning(site(__LINE__), "Monitoring: a subscription to '{}' was refused: its endpoints cannot be resolved "
                 "or the caller may not subscribe.", (*fields)[1]);
    return false;
  }
  if (result == MonitorSubscriptions::added::first) Update((*fields)[0]);
  output = std::move(reply);
  return true;
}

bool MessageMonitor::HandleStop(const std::string& path, const const_data_ptr& input, data_ptr& output,
                                const routing_parameters& parameters) {
  const auto fields = Input(kind_, input);
  if (!fields) return false;
  data_ptr reply = Reply(kind_, path, parameters);
  if (subscriptions_.Remove((*fields)[0], (*fields)[1], (*fields)[2], parameters)) Update((*fields)[0]);
  output = std::move(reply);
  return true;
}

void MessageMonitor::Update(const std::string& key) {
  cookie_ptr previous;
  {
    const std::lock_guard<std::mutex> guard(registration_lock_);
    cookie_ptr next = subscriptions_.HasNone(key) ? nullptr : Register(key);
    cookie_ptr& slot = registrations_[key];
    previous = std::exchange(slot, std::move(next));
    if (!slot) registrations_.erase(key);
  }
  previous.reset();  // outside the lock: waits for a running callback
}

cookie_ptr MessageMonitor::Register(const std::string& key) {
  const std::weak_ptr<MessageMonitor> weak = weak_from_this();
  SendMonitors& sent = module_.GetSendMonitors();
  switch (kind_) {
    case monitored_kind::event: {
      event_monitor callback = [weak, key](const std::string& path, const const_data_ptr& data,
                                           const routing_parameters& parameters,
                                           const monitor::event_handling_info_2& info) {
        if (const auto self = weak.lock()) self->OnEvent(key, path, data, parameters, info);
      };
      // A named channel watches that endpoint's routing only: what is sent over RPC is the default channel's.
      if (!key.empty()) return GetEventRoutingFor(key)->RegisterMonitorHandler(std::move(callback));
      return BothRegistrations(GetEventRouting()->RegisterMonitorHandler(callback), sent.Register(callback));
    }
    case monitored_kind::request: {
      request_monitor callback = [weak](const std::string& path, const const_data_ptr& in, const const_data_ptr& out,
                                        const const_data_ptr& err, const routing_parameters& parameters,
                                        const monitor::request_handling_info_3& info, std::exception_ptr failure) {
        if (const auto self = weak.lock()) {
          self->OnCall<RequestMonitoringTuple>(path, in, out, err, parameters, info, failure);
        }
      };
      return BothRegistrations(GetRequestRouting()->RegisterMonitorHandler(callback), sent.Register(callback));
    }
    case monitored_kind::drifton:
      break;
  }
  drifton_monitor callback = [weak](const std::string& path, const const_data_ptr& in, const const_data_ptr& out,
                                    const const_data_ptr& err, const routing_parameters& parameters,
                                    const monitor::drifton_handling_info_3& info, std::exception_ptr failure) {
    if (const auto self = weak.lock()) {
      self->OnCall<DriftonMonitoringTuple>(path, in, out, err, parameters, info, failure);
    }
  };
  return BothRegistrations(GetDriftonRouting()->RegisterMonitorHandler(callback), sent.Register(callback));
}

void MessageMonitor::OnEvent(const std::string& channel, const std::string& path, const const_data_ptr& data,
                             const routing_parameters& parameters, const monitor::event_handling_info_2& info) {
  const std::vector<MonitorTarget> targets = subscriptions_.Match(channel, path);
  if (targets.empty() || parameters.count("do_not_monitor") != 0) return;
  const std::optional<Json::Value> form = JsonForm(data);
  SendToAll<EventMonitoringTuple>(targets, path, [&](const MonitorTarget& target, EventMonitoringTuple& tuple) {
    if (target.target == path) return false;  // its own monitoring event
    tuple.record.path = path;
    tuple.record.data = form;
    tuple.record.routingParameters = parameters;
    tuple.record.handlingInfo = info;
    return true;
  });
}

template <class Tuple, class Info>
void MessageMonitor::OnCall(const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
                            const const_data_ptr& error, const routing_parameters& parameters, const Info& info,
                            std::exception_ptr failure) {
  const std::vector<MonitorTarget> targets = subscriptions_.Match({}, path);
  if (targets.empty()) return;
  std::optional<remote_exception_data> exception;
  if (failure) exception = remote_exception_data::From(failure);
  const std::optional<Json::Value> in = JsonForm(input), out = JsonForm(output), err = JsonForm(error);
  SendToAll<Tuple>(targets, path, [&](const MonitorTarget&, Tuple& tuple) {
    tuple.record.path = path;
    tuple.record.inData = in;
    tuple.record.outData = out;
    tuple.record.errData = err;
    tuple.record.routingParameters = parameters;
    tuple.record.handlingInfo = info;
    tuple.record.exception = exception;
    return true;
  });
}

std::vector<std::shared_ptr<MessageMonitor>> CreateMonitors(Module& module) {
  std::vector<std::shared_ptr<MessageMonitor>> monitors;
  for (const monitored_kind kind : {monitored_kind::event, monitored_kind::request, monitored_kind::drifton}) {
    monitors.push_back(std::make_shared<MessageMonitor>(module, kind));
    monitors.back()->Start();
  }
  return monitors;
}

}  // namespace plx::event_routing::rpc::impl
