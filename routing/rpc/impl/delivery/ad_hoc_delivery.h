// The delivery of an ad-hoc event: broadcast only on the "rpc_adhoc" routing of this process, with the
// lowest trust level and the sender's process information, whatever the sender claims.
//
// Threading: the RPC server thread of the call.
#pragma once

#include <cstdint>

#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/wire/interfaces.h"

namespace plx::event_routing::rpc::impl {

inline constexpr const char* k_ad_hoc_routing = "rpc_adhoc";
inline constexpr std::int64_t k_lowest_trust_level = -2147483648LL;

// The reply: 0 delivered, 1 data not rebuilt (dropped), 0x80004005 failed.
std::int32_t DeliverAdHocEvent(const full_endpoint_descr& call, const wire::event_arguments& arguments);

}  // namespace plx::event_routing::rpc::impl
