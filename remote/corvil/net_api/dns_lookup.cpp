// The DNS address lookup (see dns_lookup.h).
#include "remote/corvil/net_api/dns_lookup.h"

#include <cstring>

#include "remote/corvil/address_text.h"

namespace ip {

namespace {

DNS_STATUS query_type(dns_query_w query, dns_record_list_free free_list, const std::wstring& name, WORD type,
                      std::vector<address_record>& records) {
  PDNS_RECORD list = nullptr;
  DNS_STATUS status = query(name.c_str(), type, DNS_QUERY_STANDARD, nullptr, &list, nullptr);
  if (status == DNS_INFO_NO_RECORDS) status = 0;
  if (status == 0) {
    for (PDNS_RECORD r = list; r; r = r->pNext) {
      if ((r->Flags & 3) != DNSREC_ANSWER) continue;
      address_record record;
      if (r->wType == DNS_TYPE_A) {
        record.family = 2;
        std::memcpy(record.bytes.data(), &r->Data.A.IpAddress, 4);
      } else if (r->wType == DNS_TYPE_AAAA) {
        record.family = 23;
        std::memcpy(record.bytes.data(), r->Data.AAAA.Ip6Address.IP6Byte, 16);
      } else {
        continue;
      }
      records.push_back(record);
    }
  }
  if (list) free_list(list, DnsFreeRecordList);
  return status;
}

}  // namespace

DNS_STATUS dns_address_lookup(dns_query_w query, dns_record_list_free free_list, const std::wstring& name,
                              std::vector<address_record>& records) {
  records.clear();
  const DNS_STATUS a = query_type(query, free_list, name, DNS_TYPE_A, records);
  const DNS_STATUS aaaa = query_type(query, free_list, name, DNS_TYPE_AAAA, records);
  return aaaa != 0 ? aaaa : a;
}

std::wstring format_address_record(const address_record& record) {
  if (record.family == 2) {
    std::array<std::uint8_t, 4> v4{};
    std::memcpy(v4.data(), record.bytes.data(), 4);
    return format_ipv4_address(v4);
  }
  if (record.family == 23) return format_ipv6_address(record.bytes);
  return {};
}

}  // namespace ip
