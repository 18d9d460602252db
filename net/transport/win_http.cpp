#include "net/transport/win_http.h"

#include <cwchar>
#include <mutex>
#include <set>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "net/transport/hosts_file.h"
#include "net/transport/response_header_line.h"
#include "net/transport/split_url.h"
#include "net/transport/transfer_outcome.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("WinHttp", "6E0A93D4", line); }

constexpr DWORD k_buffer_size = 65536;

struct server_hosts {
  std::mutex lock;
  std::set<std::wstring> hosts;
};
server_hosts& registry() {
  static auto* r = new server_hosts;
  return *r;
}

std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

template <typename F>
bool resolve(HMODULE module, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return *slot != nullptr;
}

}  // namespace

void RegisterServerListHost(const std::wstring& host) {
  std::lock_guard<std::mutex> g(registry().lock);
  registry().hosts.insert(lower(host));
}

bool IsServerListHost(const std::wstring& host) {
  std::lock_guard<std::mutex> g(registry().lock);
  return registry().hosts.count(lower(host)) != 0;
}

std::shared_ptr<HttpBase> WinHttp::Create() {
  std::shared_ptr<WinHttp> transport(new (std::nothrow) WinHttp());
  DWORD code = 0;
  if (!transport) {
    code = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    transport->module_ = LoadLibraryA("winhttp");
    HMODULE m = transport->module_;
    const bool ok = m && resolve(m, "WinHttpOpen", &transport->open_) &&
                    resolve(m, "WinHttpConnect", &transport->connect_) &&
                    resolve(m, "WinHttpOpenRequest", &transport->open_request_) &&
                    resolve(m, "WinHttpSetOption", &transport->set_option_) &&
                    resolve(m, "WinHttpSendRequest", &transport->send_request_) &&
                    resolve(m, "WinHttpReceiveResponse", &transport->receive_response_) &&
                    resolve(m, "WinHttpQueryHeaders", &transport->query_headers_) &&
                    resolve(m, "WinHttpReadData", &transport->read_data_) &&
                    resolve(m, "WinHttpCloseHandle", &transport->close_handle_) &&
                    resolve(m, "WinHttpCrackUrl", &transport->crack_url_) &&
                    resolve(m, "WinHttpSetCredentials", &transport->set_credentials_) &&
                    resolve(m, "WinHttpSetStatusCallback", &transport->set_status_callback_) &&
                    resolve(m, "WinHttpQueryDataAvailable", &transport->query_data_available_);
    if (!ok) code = GetLastError();
  }
  if (code != 0) {
    log::Fatal(site(__LINE__), "Unable to initialize the library ({}, {})", code,
               transport ? transport->ErrorText(code) : std::string("?"));
    transport.reset();
    SetLastError(code);
    return nullptr;
  }
  SetLastError(0);
  return transport;
}

WinHttp::~WinHttp() {
  if (module_) FreeLibrary(module_);
}

std::string WinHttp::ErrorText(std::uint32_t code) const {
  if (code < 12000 || code > 24193) return HttpBase::ErrorText(code);
  if (!module_) return "?";
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 module_, code, 1033, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = n && text ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
  return message.empty() ? "?" : message;
}

void WINAPI WinHttp::OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER || !context || !info) return;
  auto* t = reinterpret_cast<Transfer*>(context);
  IpAddress connected;
  if (connected.FromString(platform::to_utf8(static_cast<const wchar_t*>(info)))) t->connected = connected;
}

HttpBase::Result WinHttp::Download(const std::wstring& url, const IpAddress& address, const Headers& headers,
                                   const std::shared_ptr<OutStream>& out, const std::shared_ptr<InStream>& in,
                                   const ProgressCallback& progress, bool use_proxy) {
  const TransferKind kind = KindOf(out, in);
  const std::uint32_t resumed_at = out ? out->Size() : 0;
  std::string note = ResumeNote(resumed_at);

  Transfer t;
  std::wstring scheme, host, path;
  std::uint16_t port = 0;
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = static_cast<DWORD>(-1);
  if (crack_url_(url.c_str(), 0, 0, &c)) {
    scheme.assign(c.lpszScheme, c.dwSchemeLength);
    host.assign(c.lpszHostName, c.dwHostNameLength);
    // Without the extra-information component the path runs on through the query.
    path = c.lpszUrlPath ? std::wstring(c.lpszUrlPath) : std::wstring();
    port = c.nPort;
  } else {
    SplitUrl(url, host, port, scheme, path);
  }
  t.secure = !platform::iequals(scheme, L"http");
  t.server_name = host;
  t.port = port;
  t.object_path = path;
  t.progress = progress;
  std::atomic<std::uint32_t> received{0};
  t.received = &received;
  t.in = in;
  t.out = out;
  t.headers = headers;
  t.use_proxy = use_proxy;
  if (in) {
    t.verb = L"POST";
    t.has_body = in->Read(t.body, in->Size());
  } else if (!out) {
    t.verb = L"HEAD";
  }
  if (address.valid()) {
    if (t.headers.find(L"Host") == t.headers.end()) t.headers[L"Host"] = host;
    t.server_name = address.ToWideString();
  } else if (IsServerListHost(host)) {
    RemoveHostsEntries(host);
  }

  const bool performed = Perform(t);
  Result result;
  result.error = !performed ? GetLastError() : (t.status < 200 || t.status > 299) ? k_status_not_ok : 0;
  result.status = t.status;
  if (result.error == 0) {
    result.size = out ? out->Size() : in ? in->Size() : 0;
    if (resumed_at != 0) note = ResumeNote(resumed_at, result.size);
  }
  result.transferred = kind == TransferKind::download ? received.load() : kind == TransferKind::upload ? in->Size() : 0;
  result.ok = result.error == 0;
  SettleOutStream(out.get(), result.error, resumed_at);
  const std::string connected = t.connected.valid() ? platform::to_utf8(t.connected.ToWideString()) : std::string();
  result.headers = std::move(t.headers);
  LogOutcome(site(__LINE__), kind, url, AddressText(connected, address), result, note, ErrorText(result.error));
  SetLastError(result.error);
  return result;
}

bool WinHttp::Perform(Transfer& t) {
  const http::ProxySettings& proxy = proxy_settings();
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  std::vector<std::uint8_t> buffer;
  DWORD error = 0;
  auto step = [&](bool ok) {
    if (!ok && error == 0) error = GetLastError();
    return ok && error == 0;
  };
  [&] {
    DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
    std::wstring proxy_name;
    if (t.use_proxy && proxy.ProxyType == 1) access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    if (t.use_proxy && proxy.ProxyType == 2) {
      access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      proxy_name = platform::from_utf8(proxy.ProxyName);
    }
    session = open_(nullptr, access, access == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? proxy_name.c_str() : nullptr, nullptr, 0);
    if (!step(session != nullptr)) return;
    if (!step(set_status_callback_(session, &WinHttp::OnStatus, WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER, 0) !=
              WINHTTP_INVALID_STATUS_CALLBACK))
      return;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&t);
    if (!step(set_option_(session, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))) return;
    connection = connect_(session, t.server_name.c_str(), t.port, 0);
    if (!step(connection != nullptr)) return;
    request = open_request_(connection, t.verb, t.object_path.c_str(), nullptr, nullptr, nullptr,
                            t.secure ? (WINHTTP_FLAG_SECURE | WINHTTP_FLAG_NULL_CODEPAGE) : WINHTTP_FLAG_NULL_CODEPAGE);
    if (!step(request != nullptr)) return;
    if (proxy.ProxyType == 2 && proxy.Authorization != 0) {
      const std::wstring user = platform::from_utf8(proxy.UserName);
      const std::wstring password = platform::from_utf8(proxy.UserPass);
      const DWORD scheme = proxy.Authorization == 2 ? WINHTTP_AUTH_SCHEME_NTLM : WINHTTP_AUTH_SCHEME_BASIC;
      if (!step(set_credentials_(request, WINHTTP_AUTH_TARGET_PROXY, scheme, user.c_str(), password.c_str(), nullptr)))
        return;
    }
    if (t.secure) {
      DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1;
      if (!step(set_option_(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols))) return;
      protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1;
      if (environment::os_version::is_windows8_or_later()) protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      set_option_(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    const std::uint32_t resume = t.out && !t.verb ? t.out->Size() : 0;
    bool resuming = resume != 0;
    if (resuming) t.headers[L"Range"] = L"bytes=" + std::to_wstring(resume) + L"-";
    std::wstring block;
    for (const auto& [name, value] : t.headers) block += name + L": " + value + L"\r\n";
    if (!block.empty()) block.resize(block.size() - 2);
    void* body = t.has_body ? t.body.data() : nullptr;
    const DWORD body_length = t.has_body ? static_cast<DWORD>(t.body.size()) : 0;
    if (!step(send_request_(request, block.empty() ? nullptr : block.c_str(), block.empty() ? 0 : static_cast<DWORD>(-1),
                            body, body_length, body_length, 0)))
      return;
    if (!step(receive_response_(request, nullptr))) return;

    t.headers.clear();
    DWORD size = 0;
    if (!query_headers_(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
      if (query_headers_(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, raw.data(), &size, nullptr)) {
        raw.resize(size / sizeof(wchar_t));
        std::size_t start = 0;
        while (start < raw.size()) {
          std::size_t end = raw.find(L"\r\n", start);
          if (end == std::wstring::npos) end = raw.size();
          const HeaderLine line = ReadHeaderLine(platform::to_utf8(raw.substr(start, end - start)));
          if (!line.name.empty()) t.headers[line.name] = line.has_colon ? line.value : std::wstring();
          start = end + 2;
        }
      }
    }
    DWORD status = 0;
    size = sizeof status;
    if (!step(query_headers_(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size,
                             nullptr)))
      return;
    t.status = status;
    if (resuming && IsAlreadyComplete(t.status, t.headers, resume)) {
      t.status = 206;
      return;
    }
    if (t.status < 200 || t.status > 299 || !t.out) return;
    DWORD length = 0;
    size = sizeof length;
    if (!query_headers_(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &length, &size,
                        nullptr)) {
      if (GetLastError() != ERROR_WINHTTP_HEADER_NOT_FOUND) {
        error = GetLastError();
        return;
      }
      length = 0;
    }
    bool complete = false;
    if (resuming && t.status != 206) {
      if (resume != length) {
        if (!step(t.out->Resize(0))) return;
        resuming = false;
      } else {
        complete = true;
      }
    }
    buffer.resize(k_buffer_size);
    const std::uint32_t expected = t.status == 206 ? length + resume : length;
    t.out->Resize(expected);
    std::uint32_t got = 0;
    while (!complete) {
      // Checked between reads: a slow body ends at the deadline as a stall does.
      if (DeadlinePassed()) {
        error = ERROR_WINHTTP_TIMEOUT;
        return;
      }
      DWORD available = 0;
      if (!step(query_data_available_(request, &available))) return;
      DWORD n = 0;
      if (!step(read_data_(request, buffer.data(), k_buffer_size, &n))) return;
      if (n && !t.out->Write(buffer.data(), n)) {
        error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        return;
      }
      got += n;
      t.received->fetch_add(n);
      if (t.progress) t.progress(got, length);
      if (n == 0) break;
    }
    if (length != 0 && got > length && !t.out->Resize(expected)) error = GetLastError();
  }();
  for (HINTERNET h : {request, connection, session}) {
    if (h) close_handle_(h);
  }
  SetLastError(error);
  return error == 0;
}

}  // namespace plx::downloader
