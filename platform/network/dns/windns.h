// Dnsapi of the simulated machine, exported by "Dnsapi.dll": DnsQueryEx and DnsCancelQuery (Windows 8 and
// later), DnsQuery_W and DnsRecordListFree, answered by the machine's DNS client. A, AAAA and CNAME records come
// with their owner names in answer order. Statuses: 0, 9506 pending (the completion then runs on a machine
// thread), 9003 name error, 9002 server failure, 9501 no records, 1460 no answer in time, 1223 cancelled
// (reported exactly once for a cancelled query).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/network/sockets/winsock.h"

using DNS_STATUS = LONG;
using ULONG64 = std::uint64_t;
using IP4_ADDRESS = DWORD;

#define DNS_TYPE_A 0x0001
#define DNS_TYPE_CNAME 0x0005
#define DNS_TYPE_AAAA 0x001c
#define DNS_QUERY_STANDARD 0x00000000
#define DNS_QUERY_REQUEST_VERSION1 0x1
#define DNS_QUERY_RESULTS_VERSION1 0x1
#define DNS_REQUEST_PENDING 9506
#define DNS_ERROR_RCODE_SERVER_FAILURE 9002
#define DNS_ERROR_RCODE_NAME_ERROR 9003
#define DNS_INFO_NO_RECORDS 9501

union IP6_ADDRESS {
  DWORD IP6Dword[4];
  WORD IP6Word[8];
  BYTE IP6Byte[16];
};

struct DNS_A_DATA {
  IP4_ADDRESS IpAddress;
};
struct DNS_AAAA_DATA {
  IP6_ADDRESS Ip6Address;
};
struct DNS_PTR_DATAW {
  PWSTR pNameHost;
};

// The section bits (0 and 1) of DNS_RECORDW::Flags, and the character set of its texts (bits 3 and 4).
#define DNSREC_QUESTION 0
#define DNSREC_ANSWER 1
#define DNSREC_AUTHORITY 2
#define DNSREC_ADDITIONAL 3
#define DNS_CHARSET_UNICODE 1
#define DNS_CHARSET_ANSI 3

struct DNS_RECORDW {
  DNS_RECORDW* pNext;
  PWSTR pName;
  WORD wType;
  WORD wDataLength;
  DWORD Flags;
  DWORD dwTtl;
  DWORD dwReserved;
  union {
    DNS_A_DATA A;
    DNS_AAAA_DATA AAAA;
    DNS_PTR_DATAW CNAME;
    DNS_PTR_DATAW Cname;
  } Data;
};
using PDNS_RECORDW = DNS_RECORDW*;

// The narrow form, with the same layout and narrow texts; freed by DnsRecordListFree cast to PDNS_RECORD.
struct DNS_PTR_DATAA {
  PSTR pNameHost;
};
struct DNS_RECORDA {
  DNS_RECORDA* pNext;
  PSTR pName;
  WORD wType;
  WORD wDataLength;
  DWORD Flags;
  DWORD dwTtl;
  DWORD dwReserved;
  union {
    DNS_A_DATA A;
    DNS_AAAA_DATA AAAA;
    DNS_PTR_DATAA CNAME;
    DNS_PTR_DATAA Cname;
  } Data;
};
using PDNS_RECORDA = DNS_RECORDA*;
using DNS_RECORD = DNS_RECORDW;
using PDNS_RECORD = DNS_RECORDW*;

enum DNS_FREE_TYPE { DnsFreeFlat = 0, DnsFreeRecordList = 1, DnsFreeParsedMessageFields = 2 };

struct DNS_ADDR {
  CHAR MaxSa[32];
  union {
    DWORD DnsAddrUserDword[8];
  } Data;
};
struct DNS_ADDR_ARRAY {
  DWORD MaxCount;
  DWORD AddrCount;
  DWORD Tag;
  WORD Family;
  WORD WordReserved;
  DWORD Flags;
  DWORD MatchFlag;
  DWORD Reserved1;
  DWORD Reserved2;
  DNS_ADDR AddrArray[1];
};
using PDNS_ADDR_ARRAY = DNS_ADDR_ARRAY*;

struct DNS_QUERY_RESULT {
  ULONG Version;
  DNS_STATUS QueryStatus;
  ULONG64 QueryOptions;
  PDNS_RECORD pQueryRecords;
  PVOID Reserved;
};
using PDNS_QUERY_RESULT = DNS_QUERY_RESULT*;

using PDNS_QUERY_COMPLETION_ROUTINE = void(WINAPI*)(PVOID context, PDNS_QUERY_RESULT result);

struct DNS_QUERY_REQUEST {
  ULONG Version;
  PCWSTR QueryName;
  WORD QueryType;
  ULONG64 QueryOptions;
  PDNS_ADDR_ARRAY pDnsServerList;
  ULONG InterfaceIndex;
  PDNS_QUERY_COMPLETION_ROUTINE pQueryCompletionCallback;
  PVOID pQueryContext;
};
using PDNS_QUERY_REQUEST = DNS_QUERY_REQUEST*;

struct DNS_QUERY_CANCEL {
  CHAR Reserved[32];
};
using PDNS_QUERY_CANCEL = DNS_QUERY_CANCEL*;

// With a completion routine: 9506 and the result later through the routine (the request's result structure
// is filled first); without one the call waits and answers the status.
DNS_STATUS WINAPI DnsQueryEx(PDNS_QUERY_REQUEST request, PDNS_QUERY_RESULT result, PDNS_QUERY_CANCEL cancel);
// 0 when a pending query was cancelled (its completion then reports 1223); 1168 for no such query.
DNS_STATUS WINAPI DnsCancelQuery(PDNS_QUERY_CANCEL cancel);
DNS_STATUS WINAPI DnsQuery_W(PCWSTR name, WORD type, DWORD options, PVOID extra, PDNS_RECORD* results,
                             PVOID* reserved);
// As DnsQuery_W with a name in the ANSI code page (here UTF-8) and narrow records (PDNS_RECORDA).
DNS_STATUS WINAPI DnsQuery_A(PCSTR name, WORD type, DWORD options, PVOID extra, PDNS_RECORD* results,
                             PVOID* reserved);
void WINAPI DnsRecordListFree(PDNS_RECORD records, DNS_FREE_TYPE free_type);
