// The persistent-event map: which event types are persistent. A default (initially true) and the set of
// types that are the exception to it; types compare number by number, a proper prefix first.
//
// Threading: any thread; the map's lock guards both. The map is a process-wide lifetime object (longevity
// 200999) made on first use.
#pragma once

#include <mutex>
#include <set>

#include "telemetry/client/tolbin_event.h"

namespace plx::tolbin_client {

class PersistentEventMap {
 public:
  static PersistentEventMap& instance();

  bool IsPersistent(const EventType& type);
  // A value equal to the default removes the type from the set, any other adds it.
  void SetPersistent(const EventType& type, bool persistent);

 private:
  std::mutex lock_;
  bool default_ = true;
  std::set<EventType> types_;
};

}  // namespace plx::tolbin_client
