/*
 * Runs a drifton through its matching handlers, one after another, on the calling thread.
 * SendDrifton takes a snapshot of the monitors, collects the matches under the shared registry
 * lock and releases that lock before the first handler is called. Each handler gets the same
 * output and error holders, so a later one sees what an earlier one left there. Timing and
 * numbering are done only when the snapshot holds a monitor.
 */
#include "routing/driftons/drifton_routing.h"

#include <optional>
#include <utility>

#include "platform/windows.h"

namespace plx::event_routing::impl {

namespace {

constexpr const char* k_source = "7E0A0105";
constexpr const char* k_cookie_context =
    "plx::event_routing::impl::KeepRegistered<class plx::event_routing::impl::DriftonRoutingImpl,"
    "class std::function<void>>::~KeepRegistered";

}  // namespace

DriftonRoutingImpl::DriftonRoutingImpl(IModule* module)
    : module_(module), root_(std::make_shared<node>()), monitors_(std::make_shared<monitors>()) {}

cookie_ptr DriftonRoutingImpl::RegisterDriftonHandler(const std::string& path, drifton_handler handler,
                                                      const std::string& description) {
  log::Debug(site(k_source, __LINE__), "Registering drifton handler for {}.", path);
  node::item entry{std::make_shared<drifton_handler>(std::move(handler)), {}, description, nullptr};
  return RegisterEntry(shared_from_this(), registry_lock_, *root_, path, std::move(entry), k_cookie_context);
}

handler_list_t DriftonRoutingImpl::GetHandlerList() { return ListEntries(registry_lock_, *root_); }

cookie_ptr DriftonRoutingImpl::RegisterMonitorHandler(drifton_monitor monitor) {
  return monitors_->RegisterMonitorHandler(std::move(monitor));
}

void DriftonRoutingImpl::SendDrifton(const std::string& path, const const_data_ptr& input, data_ptr& output,
                                     data_ptr& error, const routing_parameters& parameters) {
  const monitors::snapshot monitor_list = monitors_->Snapshot();
  const bool monitored = !monitor_list.empty();
  std::optional<monitor::stopwatch> clock;
  if (monitored) clock.emplace();
  const routing_parameters* seen = &parameters;
  routing_parameters numbered;
  // A drifton that already carries an id keeps it, so a forwarded one can be followed under its
  // first number. The caller's parameters are const, so the numbers go into a copy, and `seen`
  // points to whichever set handlers and monitors are to get.
  if (monitored && !parameters.contains("monitoring_message_id")) {
    numbered = parameters;
    numbered["monitoring_message_id"] = {static_cast<std::int64_t>(next_message_id()), {}};
    numbered["monitoring_message_pid"] = {static_cast<std::int64_t>(GetCurrentProcessId()), {}};
    seen = &numbered;
  }
  monitor::drifton_handling_info_3 info;
  std::exception_ptr failure;
  try {
    node::match_result matched;
    {
      const threading::shared_lock_guard guard(registry_lock_);
      node::Match(*root_, path, matched);
    }
    for (const auto& [key, entries] : matched) {
      for (const node::matched& entry : entries) {
        const handler_call held(entry.lock);
        const std::shared_ptr<drifton_handler> handler = entry.handler.lock();
        // The matches were copied out earlier, so a handler may have been unregistered since; it
        // is then skipped and doesn't appear in handledBy.
        if (!handler || held.unregistered()) continue;
        // Set before the call and cleared only after a normal return: when a handler throws,
        // monitors find it still here, while handledBy lists those that finished.
        info.activeHandler = monitor::handler_info{-key, entry.description};
        std::optional<monitor::stopwatch> part_clock;
        if (monitored) part_clock.emplace();
        try {
          (*handler)(path, input, output, error, *seen);
        } catch (...) {
          if (part_clock) part_clock->stop(info.activeHandler->durationSec, info.activeHandler->cpuSec);
          throw;
        }
        if (part_clock) part_clock->stop(info.activeHandler->durationSec, info.activeHandler->cpuSec);
        info.handledBy.push_back(std::move(*info.activeHandler));
        info.activeHandler.reset();
      }
    }
  } catch (...) {
    // Held back so that the monitors get both the timing and the failure before the sender sees
    // the exception.
    failure = std::current_exception();
  }
  if (clock) clock->stop(info.durationSec, info.cpuSec);
  if (monitored) monitors::Call(monitor_list, path, input, output, error, *seen, info, failure);
  if (failure) std::rethrow_exception(failure);
}

std::uint32_t DriftonRoutingImpl::next_message_id() {
  // Loaded once, so that a DetachModule between the test and the call cannot turn the pointer
  // null; without a module the id is 0.
  IModule* const module = module_.load();
  return module ? module->NextDriftonMessageId() : 0;
}

}  // namespace plx::event_routing::impl
