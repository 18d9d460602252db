// The remote-configuration request and its transport (see download_config.h).
#include "remote/corvil/transport/download_config.h"

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "net/http/curl/curl_message_handler.h"
#include "net/http/winhttp/winhttp_sync_message_handler.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "remote/corvil/net_api/api_loader.h"
#include "remote/corvil/net_api/dns_lookup.h"
#include "remote/corvil/transport/buffer_streams.h"
#include "settings/product_paths/product_paths.h"
#include "tasks/cancel/this_task.h"

namespace plx::corvilsync {

namespace {

constexpr const char* k_source = "5C4ED103";
constexpr const char* k_content_type = "Content-Type: application/x-www-form-urlencoded";

log::LogSite site(int line) { return log::LogSite("corvsync", k_source, line); }

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The REG_DWORD "CorvilDebug" under the product's key; off when absent, of another type or 0.
bool DebugSwitch() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      RegQueryValueExW(key, L"CorvilDebug", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value != 0;
}

void WriteDebugFile(const TransportTarget& target, const wchar_t* suffix, const void* bytes, std::size_t count) {
  files::set_file_content(target.targetPath + suffix, bytes, count, files::content_create_always);
}

std::wstring HostForUrl(const std::wstring& host) {
  return host.find(L':') != std::wstring::npos ? L"[" + host + L"]" : host;
}

std::string HeaderOf(const net::HttpHeaders& headers, const char* name) { return headers.Find(std::string(name)).second; }

}  // namespace

std::string MessageFormBody(const std::string& serialized) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(serialized.data());
  std::string text = strings::Base64Encode(bytes, bytes + serialized.size());
  replace_all(text, "+", "%2B");
  replace_all(text, "/", "%2F");
  replace_all(text, "=", "%3D");
  return "data=" + text;
}

std::int32_t HeaderSeconds(const std::string& value, std::int32_t low, std::int32_t high, std::int32_t fallback) {
  std::int64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > high) return fallback;  // also keeps a long run of digits from overflowing
  }
  return number >= low && number <= high ? static_cast<std::int32_t>(number) : fallback;
}

std::vector<std::wstring> ResolveServiceAddresses(const std::wstring& host) {
  std::vector<std::wstring> addresses;
  ip::api_scope scope;
  if (scope.acquire() != 0) return addresses;
  if (scope.acquire_dns() != 0) return addresses;  // the scope's destructor gives back what it holds
  const auto query = scope.loader()->dns().get_as<ip::dns_query_w>("DnsQuery_W");
  const auto free_list = scope.loader()->dns().get_as<ip::dns_record_list_free>("DnsRecordListFree");
  std::vector<ip::address_record> records;
  if (ip::dns_address_lookup(query, free_list, host, records) == 0) {
    for (const ip::address_record& record : records) addresses.push_back(ip::format_address_record(record));
  }
  scope.release_dns();
  return addresses;
}

DownloadResult SendConfigRequest(const TransportTarget& target, std::shared_ptr<net::HttpHeaders> headers,
                                 const std::string& requestBody, DownloadOutputs& outputs, bool debug,
                                 const std::wstring& host) {
  if (debug) WriteDebugFile(target, L".ep", requestBody.data(), requestBody.size());
  const auto [name, value] = net::HttpHeaders::ParseLine(k_content_type);
  headers->Add(name, value);
  auto settings = std::make_shared<net::HttpSettings>();
  settings->timeout = std::chrono::milliseconds(15000);
  const std::shared_ptr<const net::HttpSettings> shared_settings = settings;
  const net::Url url = net::Url::FromWideString(L"https://" + HostForUrl(host));
  const std::vector<std::uint8_t> body(requestBody.begin(), requestBody.end());

  std::int32_t status = -1;
  std::shared_ptr<net::HttpHeaders> last_headers;
  for (int attempt = 0; attempt < 3; ++attempt) {
    tasklib::this_task::throw_if_cancelled();
    auto input = std::make_shared<BufferInputStream>(body);
    auto response_headers = net::HttpHeaders::Create();
    last_headers = response_headers;
    auto output = std::make_shared<BufferOutputStream>();
    const std::shared_ptr<net::HttpRequest> request =
        net::HttpRequest::CreatePost(url, headers, input, response_headers, output, nullptr);
    std::shared_ptr<net::HttpMessageHandler> transport;
    if (attempt < 2) {
      transport = net::WinHttpSyncMessageHandler::Create();
    } else {
      transport = net::CurlMessageHandler::Create();
    }
    transport->SetSettings(shared_settings);
    if (attempt == 0 && target.proxySettings) {
      transport->SetProxySettings(target.proxySettings);
    } else {
      transport->SetProxySettings(net::ProxySettings::Make());
    }
    status = -1;
    try {
      status = transport->Perform(request, nullptr).statusCode;
    } catch (const exceptions::error& e) {
      log::Error(site(__LINE__), e, L"Config request to '{}' failed", host);
      status = e.code();
    }
    if (status != 200) continue;

    outputs.ttl = HeaderSeconds(HeaderOf(*response_headers, "TTL"), 60, 86400, 86400);
    if (const auto spread = response_headers->Find(std::string("TTL-Spread")); !spread.first.empty()) {
      outputs.spread = HeaderSeconds(spread.second, 0, 86400, 43200);
    } else {
      outputs.spread = 43200;
    }
    outputs.configId = strings::to_wide_utf8(HeaderOf(*response_headers, "Config-Id"));
    outputs.configName = strings::to_wide_utf8(HeaderOf(*response_headers, "Config-Name"));
    outputs.version = strings::to_wide_utf8(HeaderOf(*response_headers, "Config-Version"));
    outputs.abTests = strings::to_wide_utf8(HeaderOf(*response_headers, "AB-Tests"));
    if (debug) WriteDebugFile(target, L".resp", output->Bytes().data(), output->Bytes().size());
    outputs.body = std::move(output->Bytes());
    log::Info(site(__LINE__), L"Download of config file {} from {} succeeded.", target.targetName, host);
    return DownloadResult::Downloaded;
  }
  if (status / 100 == 4) {
    log::Warning(site(__LINE__), L"Error in downloading config file from {}, HTTP error code {}", host, status);
    return DownloadResult::Refused;
  }
  if (status == 503) {
    // The answer of the last attempt names when to come back.
    outputs.ttl = HeaderSeconds(HeaderOf(*last_headers, "Retry-After"), 60, 86400, 86400);
    outputs.spread = outputs.ttl / 8;
    log::Warning(site(__LINE__), L"Server '{}' unavailable", host);
    return DownloadResult::Refused;
  }
  log::Warning(site(__LINE__), L"Error in downloading config file from {}, error code {} (0x{:X})", host, status,
               static_cast<std::uint32_t>(status));
  return DownloadResult::Failed;
}

DownloadResult DownloadConfig(const TransportTarget& target, const std::wstring& host,
                              com::dorad::ipm::ClientParameters message, const std::string& params,
                              DownloadOutputs& outputs) {
  if (!params.empty()) {
    log::Info(site(__LINE__), L"Trying server '{}'", host);
    try {
      return SendConfigRequest(target, net::HttpHeaders::Create(), params, outputs, false, host);
    } catch (const std::exception& e) {
      log::Warning(site(__LINE__), e, "Config request failed");
      return DownloadResult::Failed;
    }
  }
  std::vector<std::wstring> addresses = ResolveServiceAddresses(host);
  if (addresses.empty()) addresses.push_back(host);
  DownloadResult result = DownloadResult::Failed;
  for (const std::wstring& address : addresses) {
    tasklib::this_task::throw_if_cancelled();
    log::Info(site(__LINE__), L"Trying server IP address '{}'", address);
    try {
      const std::string serialized = message.SerializeAsString();
      const std::string body = MessageFormBody(serialized);
      auto headers = net::HttpHeaders::Create();
      headers->Add(std::string("Host"), strings::to_narrow_utf8(host));
      const bool debug = DebugSwitch();
      if (debug) {
        WriteDebugFile(target, L".cp", body.data(), body.size());
        WriteDebugFile(target, L".gp", serialized.data(), serialized.size());
      }
      result = SendConfigRequest(target, headers, body, outputs, debug, address);
      if (result == DownloadResult::Downloaded) break;
    } catch (const std::exception& e) {
      log::Warning(site(__LINE__), e, "Config request failed");
    }
  }
  return result;
}

}  // namespace plx::corvilsync
