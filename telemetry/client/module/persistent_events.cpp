/*
 * Answers and changes which event types are persistent by storing only the exceptions to a default
 * in one process-wide, locked set.
 */
#include "telemetry/client/module/persistent_events.h"

#include "base/lifetime/singleton.h"

namespace plx::tolbin_client {

namespace {

using holder = lifetime::basic_singleton<PersistentEventMap, lifetime::const_longevity_traits<200999>>;

}  // namespace

PersistentEventMap& PersistentEventMap::instance() { return holder::instance(); }

bool PersistentEventMap::IsPersistent(const EventType& type) {
  const std::lock_guard<std::mutex> guard(lock_);
  // With the default true, a listed type gives true != true, so false, and an unlisted one gives
  // true.
  return types_.contains(type) != default_;
}

void PersistentEventMap::SetPersistent(const EventType& type, bool persistent) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (persistent == default_) {
    types_.erase(type);
  } else {
    types_.insert(type);
  }
}

}  // namespace plx::tolbin_client
