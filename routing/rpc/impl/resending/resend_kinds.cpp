#include "routing/rpc/impl/resending/resend_kinds.h"

#include <algorithm>

#include "routing/cross_product/full_paths.h"

namespace plx::event_routing::rpc::impl {

const char* NotificationTypeName(notification_type kind) noexcept {
  switch (kind) {
    case notification_type::event:
      return "event";
    case notification_type::request:
      return "request";
    case notification_type::drifton:
      return "drifton";
  }
  return "";
}

std::vector<notification_type> ParseResendMask(const std::string& full_path, std::string& path) {
  std::string endpoint_part;
  ParseFullPath(full_path, endpoint_part, path);
  const std::vector<std::string> parameters = SplitEndpointParameters(endpoint_part);
  std::vector<notification_type> kinds;
  for (const notification_type kind :
       {notification_type::event, notification_type::request, notification_type::drifton}) {
    if (std::find(parameters.begin(), parameters.end(), NotificationTypeName(kind)) != parameters.end()) {
      kinds.push_back(kind);
    }
  }
  if (kinds.empty()) kinds = {notification_type::event, notification_type::request, notification_type::drifton};
  return kinds;
}

}  // namespace plx::event_routing::rpc::impl
