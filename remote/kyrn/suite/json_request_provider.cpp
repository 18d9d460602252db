#include "remote/kyrn/suite/json_request_provider.h"

#include <utility>

namespace plx::kyrn {

JsonRequestProvider::JsonRequestProvider(std::string path, adapters::IEventRouting& routing, Handler handler)
    : path_(std::move(path)), routing_(routing) {
  registration_ = routing_.AddJsonRequestHandler(
      path_,
      [handler = std::move(handler)](const Json::Value&, const adapters::RoutingParameters&) { return handler(); });
  NotifyChanged();
}

void JsonRequestProvider::NotifyChanged() { routing_.SendJsonEvent(path_ + "_evt", Json::Value(), {}); }

}  // namespace plx::kyrn
