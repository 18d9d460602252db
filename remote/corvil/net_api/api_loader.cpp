// The run-time network API loader (see api_loader.h).
#include "remote/corvil/net_api/api_loader.h"

#include "platform/network/sockets/winsock.h"
#include "remote/corvil/net_api/legacy_resolution.h"

namespace ip {

namespace detail {

namespace {

std::vector<api_part::entry> sockets_entries() {
  std::vector<api_part::entry> list;
  for (const char* name :
       {"WSAStartup", "WSACleanup", "WSAGetLastError", "WSAEnumProtocolsW", "WSASocketW", "getsockopt", "setsockopt",
        "shutdown", "closesocket", "bind", "listen", "select", "WSAAccept", "send", "sendto", "recv", "recvfrom",
        "connect", "htons", "ntohs", "htonl", "gethostbyname", "gethostbyaddr", "getservbyname", "getservbyport",
        "getpeername", "getsockname", "gethostname", "ioctlsocket", "WSAAddressToStringA", "WSAAddressToStringW",
        "WSAStringToAddressA", "WSAStringToAddressW"}) {
    list.push_back({name, true});
  }
  for (const char* name : {"getaddrinfo", "freeaddrinfo", "getnameinfo", "GetNameInfoW", "GetAddrInfoW",
                           "FreeAddrInfoW", "WSAConnectByNameA", "WSAConnectByNameW", "WSAPoll"}) {
    list.push_back({name, false});
  }
  return list;
}

std::vector<api_part::entry> ip_helper_entries() {
  std::vector<api_part::entry> list;
  for (const char* name : {"IcmpCreateFile", "IcmpCloseHandle", "IcmpSendEcho", "SendARP", "GetIpNetTable",
                           "GetAdaptersAddresses", "GetBestInterfaceEx", "Icmp6CreateFile", "Icmp6SendEcho2",
                           "ResolveIpNetEntry2", "GetIpNetTable2", "FreeMibTable", "GetExtendedTcpTable",
                           "GetExtendedUdpTable", "GetPerTcpConnectionEStats", "GetPerTcp6ConnectionEStats"}) {
    const std::string n = name;
    list.push_back({name, n == "SendARP" || n == "GetIpNetTable"});
  }
  return list;
}

template <class F>
FARPROC as_proc(F function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Created with the library's statics, released at exit.
const std::shared_ptr<helper> g_helper = std::make_shared<helper>();

}  // namespace

api_part::api_part(const wchar_t* library, std::vector<entry> list) : file(library), entries(std::move(list)) {
  addresses.assign(entries.size(), nullptr);
}

DWORD api_part::load() {
  if (uses++ > 0) return 0;
  module = LoadLibraryW(file);
  DWORD code = module ? 0 : GetLastError();
  for (std::size_t i = 0; code == 0 && i < entries.size(); ++i) {
    addresses[i] = GetProcAddress(module, entries[i].name);
    if (!addresses[i] && entries[i].required) code = GetLastError() ? GetLastError() : ERROR_PROC_NOT_FOUND;
  }
  if (code != 0) {
    if (module) FreeLibrary(module);
    module = nullptr;
    addresses.assign(entries.size(), nullptr);
    --uses;
  }
  return code;
}

bool api_part::unload() {
  if (uses <= 0) return false;
  if (--uses > 0) return false;
  if (module) FreeLibrary(module);
  module = nullptr;
  addresses.assign(entries.size(), nullptr);
  return true;
}

void api_part::set(const char* name, FARPROC address) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::string(entries[i].name) == name) addresses[i] = address;
  }
}

FARPROC api_part::get(const char* name) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::string(entries[i].name) == name) return addresses[i];
  }
  return nullptr;
}

helper::helper()
    : iphlpapi_(L"Iphlpapi.dll", ip_helper_entries()),
      dnsapi_(L"Dnsapi.dll", {{"DnsQuery_A", true}, {"DnsQuery_W", true}, {"DnsRecordListFree", true}}),
      ws2_32_(L"Ws2_32.dll", sockets_entries()) {}

helper::~helper() {
  while (ws2_32_.loaded()) unload_sockets();
  while (iphlpapi_.unload()) {
  }
  while (dnsapi_.unload()) {
  }
}

std::shared_ptr<helper> helper::instance() { return g_helper; }

DWORD helper::load_sockets() {
  const std::lock_guard<std::mutex> guard(ws2_32_.lock);
  if (const DWORD code = ws2_32_.load(); code != 0) return code;
  // A library before Windows XP has no getaddrinfo family: the IPv4-only stand-ins take the places, set while
  // the part is loaded by its first user only, so that no holder sees them change.
  if (ws2_32_.use_count() == 1) {
    if (!ws2_32_.get("getaddrinfo") || !ws2_32_.get("freeaddrinfo")) {
      ws2_32_.set("getaddrinfo", as_proc(&legacy_getaddrinfo));
      ws2_32_.set("freeaddrinfo", as_proc(&legacy_freeaddrinfo));
    }
    if (!ws2_32_.get("getnameinfo")) ws2_32_.set("getnameinfo", as_proc(&legacy_getnameinfo));
  }
  WSADATA data{};
  const auto startup = ws2_32_.get_as<decltype(&WSAStartup)>("WSAStartup");
  if (const int code = startup(MAKEWORD(1, 1), &data); code != 0) {
    ws2_32_.unload();
    return static_cast<DWORD>(code);
  }
  return 0;
}

DWORD helper::unload_sockets() {
  const std::lock_guard<std::mutex> guard(ws2_32_.lock);
  if (!ws2_32_.loaded()) return 0;
  DWORD code = 0;
  const auto cleanup = ws2_32_.get_as<decltype(&WSACleanup)>("WSACleanup");
  const auto last_error = ws2_32_.get_as<decltype(&WSAGetLastError)>("WSAGetLastError");
  if (cleanup() != 0) code = static_cast<DWORD>(last_error());
  ws2_32_.unload();
  return code;
}

DWORD helper::add_user() {
  const std::lock_guard<std::mutex> guard(overall_lock_);
  if (users_++ > 0) return 0;
  DWORD ip_code = 0;
  {
    const std::lock_guard<std::mutex> part(iphlpapi_.lock);
    ip_code = iphlpapi_.load();
  }
  const DWORD sockets_code = load_sockets();
  if (sockets_code == 0 && ip_code == 0) return 0;
  --users_;
  if (users_ <= 0) {
    if (sockets_code == 0) unload_sockets();
    if (ip_code == 0) {
      const std::lock_guard<std::mutex> part(iphlpapi_.lock);
      iphlpapi_.unload();
    }
  }
  return sockets_code != 0 ? sockets_code : ip_code;
}

DWORD helper::remove_user() {
  const std::lock_guard<std::mutex> guard(overall_lock_);
  if (--users_ > 0) return 0;
  {
    const std::lock_guard<std::mutex> part(iphlpapi_.lock);
    iphlpapi_.unload();
  }
  return unload_sockets();
}

DWORD helper::load_dns() {
  const std::lock_guard<std::mutex> guard(dnsapi_.lock);
  return dnsapi_.load();
}

DWORD helper::unload_dns() {
  const std::lock_guard<std::mutex> guard(dnsapi_.lock);
  dnsapi_.unload();
  return 0;
}

}  // namespace detail

api_scope::~api_scope() {
  release_dns();
  release();
}

DWORD api_scope::acquire() {
  if (acquired_) return 0;
  std::shared_ptr<detail::helper> loader = detail::helper::instance();
  if (const DWORD code = loader->add_user(); code != 0) return code;
  keep_ = std::move(loader);
  loader_ = keep_.get();
  acquired_ = true;
  return 0;
}

DWORD api_scope::release() {
  if (!acquired_) return 0;
  const DWORD code = loader_->remove_user();
  keep_.reset();
  loader_ = nullptr;
  acquired_ = false;
  return code;
}

DWORD api_scope::acquire_dns() {
  if (!acquired_) return ERROR_INVALID_FUNCTION;
  if (dns_) return 0;
  if (const DWORD code = loader_->load_dns(); code != 0) return code;
  dns_ = true;
  return 0;
}

DWORD api_scope::release_dns() {
  if (!acquired_) return 0;
  DWORD dns_code = 0;
  if (dns_) {
    dns_code = loader_->unload_dns();
    dns_ = false;
  }
  const DWORD code = release();
  return dns_code != 0 ? dns_code : code;
}

}  // namespace ip
