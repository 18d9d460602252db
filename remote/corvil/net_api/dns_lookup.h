// The DNS address lookup of the remote-configuration syncer: the A and then the AAAA answers of a name, asked
// through the loader's DnsQuery_W, as address records (family and network-order bytes). Records of other types
// (CNAME among them) and of other sections are skipped.
//
// Threading: any thread holding an acquired DNS scope of the loader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/network/dns/windns.h"

namespace ip {

struct address_record {
  std::uint16_t family = 0;  // 2 IPv4, 23 IPv6
  std::array<std::uint8_t, 16> bytes{};
};

using dns_query_w = decltype(&DnsQuery_W);
using dns_record_list_free = decltype(&DnsRecordListFree);

// 0, or the code of the AAAA query when it failed, else that of the A query (9501, no records, counts as
// success). `records` holds the A answers first, then the AAAA answers, also when a query failed.
DNS_STATUS dns_address_lookup(dns_query_w query, dns_record_list_free free_list, const std::wstring& name,
                              std::vector<address_record>& records);

// The address's text: dotted decimal for IPv4, the IPv6 form of format_ipv6_address, empty for another family.
std::wstring format_address_record(const address_record& record);

}  // namespace ip
