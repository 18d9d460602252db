// The server side of one JSON request on the event bus: while it lives, the request on its path is answered
// by its handler; it announces itself (and, on demand, a change of its answer) with the path followed by
// "_evt", so that cached requests ask again.
//
// Threading: the handler runs on the bus's threads; NotifyChanged from any thread.
#pragma once

#include <json/json.h>

#include <functional>
#include <string>

#include "remote/kyrn/adapters/event_routing.h"

namespace plx::kyrn {

class JsonRequestProvider {
 public:
  using Handler = std::function<Json::Value()>;
  JsonRequestProvider(std::string path, adapters::IEventRouting& routing, Handler handler);
  JsonRequestProvider(const JsonRequestProvider&) = delete;
  JsonRequestProvider& operator=(const JsonRequestProvider&) = delete;

  void NotifyChanged();

 private:
  std::string path_;
  adapters::IEventRouting& routing_;
  adapters::Cookie registration_;
};

}  // namespace plx::kyrn
