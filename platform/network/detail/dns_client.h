// The machine's DNS client: one query of one record type to the given servers (in order, each with its port),
// bounded by machine time, answered with a Windows DNS status and the parsed answer. Every lookup of the
// machine (GetAddrInfoW, Dnsapi) goes through it.
//
// Thread safety: every call is independent; `cancelled` may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/network/detail/dns_message.h"
#include "platform/network/detail/host_sockets.h"

namespace plx::platform::detail {

struct dns_outcome {
  // 0, 9002 server failure, 9003 name error, 9501 no records, 9502 bad packet, 1460 no answer in time,
  // 1223 cancelled.
  std::uint32_t status = 0;
  dns_message message;
};

dns_outcome dns_query(const std::string& name, std::uint16_t type, const std::vector<net_endpoint>& servers,
                      std::uint32_t machine_timeout_ms, const std::atomic<bool>* cancelled = nullptr);

}  // namespace plx::platform::detail
