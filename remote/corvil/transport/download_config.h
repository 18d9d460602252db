// The request of one remote-configuration update and its transport: the description of the installation
// posted over HTTPS to each address of the service's host in turn (or, in the form-parameter form, once to the
// host by name), each address tried with up to three transports (WinHTTP with the syncer's proxy, WinHTTP
// direct, libcurl direct), and the answer's body and schedule headers read back.
//
// Threading: the update's thread, inside the syncer's update lock. A cancelled task leaves with the task
// library's cancellation exception before the next address or attempt (and the transports end early).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/http/messages/http_headers.h"
#include "net/http/proxy/proxy_settings.h"

namespace com::dorad::ipm {
class ClientParameters;
}  // namespace com::dorad::ipm

namespace plx::corvilsync {

enum class DownloadResult : std::int32_t { Downloaded = 1, Failed = 2, Refused = 3 };

// What the syncer gives the transport of itself.
struct TransportTarget {
  std::wstring targetPath;
  std::wstring targetName;
  std::shared_ptr<const net::ProxySettings> proxySettings;  // null: none
};

// The answer's values; ttl and spread keep the caller's values unless the answer sets them.
struct DownloadOutputs {
  std::int32_t ttl = 86400;
  std::int32_t spread = 43200;
  std::wstring version;
  std::wstring configId;
  std::wstring configName;
  std::wstring abTests;
  std::vector<std::uint8_t> body;
};

// The form-parameter form when `params` is not empty, else the message form.
DownloadResult DownloadConfig(const TransportTarget& target, const std::wstring& host,
                              com::dorad::ipm::ClientParameters message, const std::string& params,
                              DownloadOutputs& outputs);

// One request to `host` (a name or an address) with its three transport attempts.
DownloadResult SendConfigRequest(const TransportTarget& target, std::shared_ptr<net::HttpHeaders> headers,
                                 const std::string& requestBody, DownloadOutputs& outputs, bool debug,
                                 const std::wstring& host);

// "data=" and the Base64 text of `serialized` with "+", "/" and "=" escaped as "%2B", "%2F" and "%3D".
std::string MessageFormBody(const std::string& serialized);

// A decimal header value: its leading digits (0 when there are none), `fallback` when outside low … high.
std::int32_t HeaderSeconds(const std::string& value, std::int32_t low, std::int32_t high, std::int32_t fallback);

// The addresses of `host` in lookup order (IPv4 first), each as text; empty when the lookup fails.
std::vector<std::wstring> ResolveServiceAddresses(const std::wstring& host);

}  // namespace plx::corvilsync
