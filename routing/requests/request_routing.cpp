#include "routing/requests/request_routing.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "routing/client/client.h"

namespace plx::event_routing::impl {

namespace {

constexpr const char* k_source = "7E0A0104";
constexpr const char* k_cookie_context =
    "plx::event_routing::impl::KeepRegistered<class plx::event_routing::impl::RequestRoutingImpl,"
    "class std::function<bool>>::~KeepRegistered";

// The names that every request is looked up by, made once rather than for each lookup.
const std::string& suppress_key() {
  static const std::string name = "supress_not_processed_exception";
  return name;
}
const std::string& prefer_local_key() {
  static const std::string name = "prefer_local_request_handlers";
  return name;
}

std::string handler_line(int level, const std::string& description) {
  return "  " + std::to_string(level) + "-" + description;
}

}  // namespace

struct RequestRoutingImpl::call_state {
  const std::string& path;
  const const_data_ptr& input;
  data_ptr& output;
  data_ptr& error;
  routing_parameters& seen;
  monitor::request_handling_info_3 info;
  bool monitored = false;

  // Runs the handlers of one group: all of them, or up to the first answer with `first_answer_only`. The
  // monitors' record of each call is kept only while someone monitors.
  bool run_group(int key, std::span<const node::matched> entries, bool first_answer_only) {
    const node::matched* answered_by = nullptr;
    for (const node::matched& entry : entries) {
      const handler_call held(entry.lock);
      const std::shared_ptr<request_handler> handler = entry.handler.lock();
      if (!handler || held.unregistered()) continue;
      std::optional<monitor::stopwatch> clock;
      if (monitored) {
        info.activeHandler = monitor::handler_info{-key, entry.description};
        clock.emplace();
      }
      bool handled = false;
      try {
        handled = (*handler)(path, input, output, error, seen);
      } catch (...) {
        if (clock) clock->stop(info.activeHandler->durationSec, info.activeHandler->cpuSec);
        throw;
      }
      if (clock) clock->stop(info.activeHandler->durationSec, info.activeHandler->cpuSec);
      if (!handled) {
        if (monitored) {
          info.notHandledBy.push_back(*info.activeHandler);
          info.activeHandler.reset();
        }
        continue;
      }
      if (answered_by) {
        throw multiple_request_handlers("Multiple handler registered for processing of " + path +
                                            " request. Handlers:\n" + handler_line(-key, answered_by->description) +
                                            "\n" + handler_line(-key, entry.description) + ".",
                                        path, seen);
      }
      answered_by = &entry;
      if (monitored) {
        info.handledBy = std::move(info.activeHandler);
        info.activeHandler.reset();
      }
      if (first_answer_only) return true;
    }
    return answered_by != nullptr;
  }
};

RequestRoutingImpl::RequestRoutingImpl(IModule* module)
    : module_(module),
      requests_(std::make_shared<node>()),
      fallbacks_(std::make_shared<node>()),
      redirections_(std::make_shared<node>()),
      monitors_(std::make_shared<monitors>()) {}

cookie_ptr RequestRoutingImpl::RegisterRequestHandler(const std::string& path, std::int32_t priority,
                                                      request_handler handler, const std::string& description) {
  log::Debug(site(k_source, __LINE__), "Registering request handler for {}.", path);
  node::item entry{std::make_shared<request_handler>(std::move(handler)), priority, description, nullptr};
  return RegisterEntry(shared_from_this(), registry_lock_, *requests_, path, std::move(entry), k_cookie_context, [&] {
    if (IModule* const module = module_.load()) {
      module->GetEventRouting()->Broadcast("event_routing.request_handler.registered", MakeStringData(path), {},
                                            nullptr);
    }
  });
}

cookie_ptr RequestRoutingImpl::RegisterFallbackHandler(const std::string& path, request_handler handler,
                                                       const std::string& description) {
  log::Debug(site(k_source, __LINE__), "Registering request fallback handler for {}. Description: {}", path,
             description);
  node::item entry{std::make_shared<request_handler>(std::move(handler)), 0, description, nullptr};
  return RegisterEntry(shared_from_this(), registry_lock_, *fallbacks_, path, std::move(entry), k_cookie_context);
}

cookie_ptr RequestRoutingImpl::RegisterRedirectionHandler(const std::string& path, request_handler handler,
                                                          const std::string& description) {
  log::Debug(site(k_source, __LINE__), "Registering request redirection handler for {}. Description: {}", path,
             description);
  node::item entry{std::make_shared<request_handler>(std::move(handler)), 0, description, nullptr};
  return RegisterEntry(shared_from_this(), registry_lock_, *redirections_, path, std::move(entry),
                       k_cookie_context);
}

handler_list_t RequestRoutingImpl::GetHandlerList() { return ListEntries(registry_lock_, *requests_); }

cookie_ptr RequestRoutingImpl::RegisterMonitorHandler(request_monitor monitor) {
  return monitors_->RegisterMonitorHandler(std::move(monitor));
}

RequestRoutingImpl::node::match_result RequestRoutingImpl::match(const node& root, const std::string& path) {
  node::match_result matched;
  const threading::shared_lock_guard guard(registry_lock_);
  node::Match(root, path, matched);
  return matched;
}

bool RequestRoutingImpl::SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output,
                                     data_ptr& error, const routing_parameters& parameters) {
  routing_parameters seen = parameters;
  return send(path, input, output, error, seen, &parameters);
}

bool RequestRoutingImpl::SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output,
                                     data_ptr& error, routing_parameters&& parameters) {
  // Only a request that nobody answering does not fail is sent without a copy: a refusal names the
  // parameters as they were sent.
  if (!parameters.contains(suppress_key())) {
    return SendRequest(path, input, output, error, std::as_const(parameters));
  }
  routing_parameters seen = std::move(parameters);
  return send(path, input, output, error, seen, nullptr);
}

bool RequestRoutingImpl::send(const std::string& path, const const_data_ptr& input, data_ptr& output,
                              data_ptr& error, routing_parameters& seen, const routing_parameters* original) {
  const monitors::snapshot monitor_list = monitors_->Snapshot();
  const bool monitored = !monitor_list.empty();
  std::optional<monitor::stopwatch> clock;
  if (monitored) clock.emplace();
  if (monitored && !seen.contains("monitoring_message_id")) {
    seen["monitoring_message_id"] = {static_cast<std::int64_t>(next_message_id()), {}};
    seen["monitoring_message_pid"] = {static_cast<std::int64_t>(GetCurrentProcessId()), {}};
  }
  seen.erase(suppress_key());
  call_state state{path, input, output, error, seen, {}, monitored};
  std::exception_ptr failure;
  bool result = false;
  try {
    const bool handled = dispatch(state);
    state.info.phase = monitor::request_handling_phase::finished;
    // Without the sender's parameters the request was a suppressed one: nobody answering is a false.
    result = original ? CheckRequestProcessed(path, *original, handled, error) : handled;
  } catch (...) {
    failure = std::current_exception();
  }
  if (clock) clock->stop(state.info.durationSec, state.info.cpuSec);
  if (monitored) monitors::Call(monitor_list, path, input, output, error, seen, state.info, failure);
  if (failure) std::rethrow_exception(failure);
  return result;
}

bool RequestRoutingImpl::dispatch(call_state& state) {
  using phase = monitor::request_handling_phase;
  const std::string& path = state.path;

  const node::match_result redirections = match(*redirections_, path);
  if (!redirections.empty()) {
    state.info.phase = phase::redirectionHandlers;
    for (const auto& [key, entries] : redirections) {
      if (state.run_group(key, entries, true)) return true;
    }
  }

  // The groups by priority (highest first), within one priority by key, each keeping the registration order.
  struct group {
    std::int32_t priority;
    int key;
    std::span<const node::matched> entries;
  };
  node::match_result requests = match(*requests_, path);
  std::vector<group> groups;
  for (auto& [key, entries] : requests) {
    const auto higher = [](const node::matched& a, const node::matched& b) { return a.additional > b.additional; };
    if (!std::is_sorted(entries.begin(), entries.end(), higher)) {
      std::stable_sort(entries.begin(), entries.end(), higher);
    }
    for (auto first = entries.begin(); first != entries.end();) {
      const auto last = std::find_if(first, entries.end(),
                                     [&](const node::matched& e) { return e.additional != first->additional; });
      groups.push_back({first->additional, key, {first, last}});
      first = last;
    }
  }
  const auto before = [](const group& a, const group& b) { return a.priority > b.priority; };
  if (!std::is_sorted(groups.begin(), groups.end(), before)) std::stable_sort(groups.begin(), groups.end(), before);
  const auto run_priorities = [&] {
    for (const group& each : groups) {
      if (state.run_group(each.key, each.entries, false)) return true;
    }
    return false;
  };

  routing_parameters& seen = state.seen;
  if (seen.erase(prefer_local_key()) != 0) {
    const auto session = seen.find("target_session");
    if (session == seen.end() || session->second.numValue != -3) {
      std::optional<routing_parameter_value> previous;
      if (session != seen.end()) previous = session->second;
      seen["target_session"] = {-3, {}};
      state.info.phase = phase::localHandlers;
      const bool answered = run_priorities();
      if (previous) {
        seen["target_session"] = *previous;
      } else {
        seen.erase("target_session");
      }
      if (answered) return true;
    }
  }
  state.info.phase = phase::allHandlers;
  if (run_priorities()) return true;

  if (seen.contains("skip_request_fallbacsk")) return false;
  const node::match_result fallbacks = match(*fallbacks_, path);
  state.info.phase = phase::fallbackHandlers;
  for (const auto& [key, entries] : fallbacks) {
    if (state.run_group(key, entries, false)) return true;
  }
  return false;
}

std::uint32_t RequestRoutingImpl::next_message_id() {
  IModule* const module = module_.load();
  return module ? module->NextRequestMessageId() : 0;
}

}  // namespace plx::event_routing::impl
