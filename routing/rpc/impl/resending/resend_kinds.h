// The message kinds of a resend mask: a full path "[kinds]path" whose endpoint part lists "event",
// "request" and "drifton" separated by ";"; a part that names none of them (or no part at all) means all
// three. Any other parameter is ignored.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <vector>

#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc::impl {

// "event", "request", "drifton"; empty for any other value.
const char* NotificationTypeName(notification_type kind) noexcept;
// The kinds in the order event, request, drifton, and the path part into `path`. Throws exceptions::error
// for a "[" without "]".
std::vector<notification_type> ParseResendMask(const std::string& full_path, std::string& path);

}  // namespace plx::event_routing::rpc::impl
