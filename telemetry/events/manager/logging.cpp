// The event manager's log (see logging.h).
#include "telemetry/events/manager/logging.h"

#include <cstring>
#include <utility>

#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::event_manager::detail {

namespace {

// Never destroyed: the module unpublishes its logger from an exit action, after static destructors may have run.
tasklib::atomic_shared_ptr<module_logger::logger>& Slot() {
  static auto* slot = new tasklib::atomic_shared_ptr<module_logger::logger>;
  return *slot;
}

}  // namespace

void PublishLogger(std::shared_ptr<module_logger::logger> logger) { Slot().store(std::move(logger)); }

std::shared_ptr<module_logger::logger> Logger() { return Slot().load(); }

void LogFailure(const char* what, const std::exception& failure) {
  const auto logger = Logger();
  if (!logger) return;
  if (const std::shared_ptr<log::ILogger> target = logger->get_logger(); target && target->IsEnabled(log::level::error)) {
    target->LogException(log::level::error, log::LogSite("evnt_mgr", "E3A10201", __LINE__), failure, what,
                         std::strlen(what));
  }
}

}  // namespace plx::event_manager::detail
