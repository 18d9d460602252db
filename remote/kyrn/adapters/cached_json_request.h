// A client-side cache of one JSON request on the event bus: the reply is asked once and kept until the
// request's provider announces a change (its path followed by "_evt").
//
// Threading: any thread. The cached reply and its flag are guarded by the mutex given (the Kyrn registry's);
// the request itself is sent outside it. The change handler runs on the bus's threads.
#pragma once

#include <json/json.h>

#include <mutex>
#include <string>

#include "remote/kyrn/adapters/event_routing.h"

namespace plx::adapters {

class CachedJsonRequest {
 public:
  CachedJsonRequest(std::string path, IEventRouting& routing, std::recursive_mutex& mutex);
  CachedJsonRequest(const CachedJsonRequest&) = delete;
  CachedJsonRequest& operator=(const CachedJsonRequest&) = delete;

  // Asks when nothing is cached; a failed request is logged and leaves the previous reply.
  void Get();
  // A copy of the cached reply (null until a request succeeded).
  Json::Value Cached() const;

 private:
  std::string path_;
  IEventRouting& routing_;
  std::recursive_mutex& mutex_;
  Json::Value reply_;
  bool cached_ = false;
  Cookie changed_;  // last: released first, before the state its handler touches
};

}  // namespace plx::adapters
