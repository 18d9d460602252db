#include "tasks/processor/tasks/wait_task.h"

#include <mutex>

#include "base/diagnostics/reports.h"
#include "base/lifetime/singleton.h"

namespace plx::tasklib::detail {

namespace {

using handles_singleton =
    lifetime::basic_singleton<ValidRegCallbackHandles, lifetime::const_longevity_traits<ValidRegCallbackHandles::longevity>>;

void report_once(std::once_flag& flag, const char* message) {
  std::call_once(flag, [message] { exceptions::dump::raise_report(message, exceptions::dump::kind::standard); });
}

std::once_flag already_used_reported;
std::once_flag invalid_reported;
std::once_flag corrupted_reported;

}  // namespace

void report_corrupted_wait_task() noexcept { report_once(corrupted_reported, "register_wait_for_object_corrupted"); }

ValidRegCallbackHandles& ValidRegCallbackHandles::instance() { return handles_singleton::instance(); }

ValidRegCallbackHandles::~ValidRegCallbackHandles() {
  if (!handles_.empty()) {
    exceptions::dump::raise_report("A few RegisterWaitForSingleObject handles unregistered",
                                   exceptions::dump::kind::standard);
  }
}

void ValidRegCallbackHandles::add(HANDLE wait) {
  ValidRegCallbackHandles& self = instance();
  bool inserted = false;
  {
    const std::lock_guard<threading::critical_section> guard(self.lock_);
    inserted = self.handles_.insert(wait).second;
  }
  if (!inserted) report_once(already_used_reported, "RegisterWaitForSingleObject handle is already used");
}

bool ValidRegCallbackHandles::remove(HANDLE wait) {
  ValidRegCallbackHandles& self = instance();
  bool erased = false;
  {
    const std::lock_guard<threading::critical_section> guard(self.lock_);
    erased = self.handles_.erase(wait) != 0;
  }
  if (!erased) report_once(invalid_reported, "Invalid RegisterWaitForSingleObject handle");
  return erased;
}

std::size_t ValidRegCallbackHandles::count() {
  ValidRegCallbackHandles& self = instance();
  const std::lock_guard<threading::critical_section> guard(self.lock_);
  return self.handles_.size();
}

void unregister_wait(HANDLE wait, HANDLE completion) {
  if (ValidRegCallbackHandles::remove(wait)) UnregisterWaitEx(wait, completion);
}

}  // namespace plx::tasklib::detail
