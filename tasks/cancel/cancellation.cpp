#include "tasks/cancel/cancellation.h"

#include <algorithm>
#include <mutex>

namespace plx::tasklib {

cancellation_base::cancellation_base() = default;

cancellation_base::~cancellation_base() = default;

void* cancellation_base::get_interface(const GUID& interface_id) {
  if (same_interface_id(interface_id, cancellation_ifc::id) || same_interface_id(interface_id, versioned_ifc::id)) {
    return static_cast<cancellation_ifc*>(this);
  }
  return nullptr;
}

bool cancellation_base::cancel() {
  if (state_.cancelled.exchange(1) == 1) return true;
  const std::lock_guard<threading::critical_section> guard(state_.lock);
  const auto snapshot = state_.callbacks;
  for (cancellation_callback* callback : snapshot) {
    // An earlier callback may have removed this one.
    const auto& live = state_.callbacks;
    if (std::find(live.begin(), live.end(), callback) == live.end()) continue;
    callback->on_cancel(*this);
  }
  return false;
}

bool cancellation_base::is_cancelled() { return state_.cancelled.load() != 0; }

void cancellation_base::add_callback(cancellation_callback* callback) {
  const std::lock_guard<threading::critical_section> guard(state_.lock);
  state_.callbacks.push_back(callback);
}

void cancellation_base::remove_callback(cancellation_callback* callback) {
  const std::lock_guard<threading::critical_section> guard(state_.lock);
  auto& live = state_.callbacks;
  const auto found = std::find(live.begin(), live.end(), callback);
  if (found != live.end()) live.erase(found);
}

}  // namespace plx::tasklib
