// SimpleHttp (see simple_http.h).
#include "net/http/simple/simple_http.h"

#include <fmt/format.h>

#include <system_error>

#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"

namespace plx::net {

namespace {

constexpr DWORD k_cancelled = 12017;  // ERROR_WINHTTP_OPERATION_CANCELLED
constexpr DWORD k_buffer_size = 65536;

[[noreturn]] void Fail(const char* text, DWORD code = GetLastError()) {
  throw exceptions::error(static_cast<int>(code), text);
}

std::shared_ptr<void> Shared(HINTERNET handle) {
  return std::shared_ptr<void>(handle, [](HINTERNET h) {
    if (h) WinHttpCloseHandle(h);
  });
}

// The credential as WinHTTP (which sends Basic credentials in the ANSI code page) must get it so that the
// wire carries exactly its bytes in `code_page`.
std::wstring AsAnsiOf(const std::wstring& text, std::uint32_t code_page) {
  const std::string bytes = strings::to_narrow(text.c_str(), text.size(), code_page);
  return strings::to_wide(bytes.c_str(), bytes.size(), CP_ACP);
}

void WINAPI OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  auto* r = reinterpret_cast<SimpleHttp::Request*>(context);
  if (!r) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      r->error = 0;
      SetEvent(r->stepDone);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      r->bytesRead = length;
      r->error = 0;
      SetEvent(r->stepDone);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      r->error = information ? static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError : ERROR_GEN_FAILURE;
      SetEvent(r->stepDone);
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      SetEvent(r->handleClosed);
      break;
    default:
      break;
  }
}

}  // namespace

SimpleHttp::SimpleHttp() {
  using environment::os_version;
  const DWORD access = os_version::is_windows81_or_later() ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
                                                            : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  HINTERNET session = WinHttpOpen(L"Dorad SimpleHttp/3.0", access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                  WINHTTP_FLAG_ASYNC);
  if (!session) Fail("Unable to initialize a WinHTTP session!");
  session_ = Shared(session);
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1;
  if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1;
    if (os_version::is_windows8_or_later()) protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols) &&
        GetLastError() != ERROR_INVALID_PARAMETER) {
      const DWORD code = GetLastError();
      throw exceptions::error(static_cast<int>(code), fmt::format("Unable to set WinHTTP protocols ({:08x})!", protocols).c_str());
    }
  } else {
    const DWORD code = GetLastError();
    throw exceptions::error(static_cast<int>(code), fmt::format("Unable to set WinHTTP protocols ({:08x})!", protocols).c_str());
  }
  if (!WinHttpSetTimeouts(session, 0, 30000, 15000, 15000)) Fail("Unable to set WinHTTP timeouts!");
  request_.stepDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  request_.responseReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  request_.finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  request_.handleClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  request_.cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (HANDLE e : {request_.stepDone, request_.responseReady, request_.finished, request_.handleClosed, request_.cancel}) {
    if (!e) Fail("Unable to create the events of a WinHTTP request!");
  }
}

SimpleHttp::~SimpleHttp() {
  {
    // Under the lock, so that a request starting now cannot reset the cancel away.
    std::unique_lock<std::mutex> guard(post_lock_);
    closing_ = true;
    SetEvent(request_.cancel);
    post_left_.wait(guard, [&] { return !posting_; });
  }
  StopRequest();
  for (HANDLE e : {request_.stepDone, request_.responseReady, request_.finished, request_.handleClosed, request_.cancel}) {
    if (e) CloseHandle(e);
  }
}

void SimpleHttp::StopRequest() {
  Request& r = request_;
  if (r.worker.joinable()) {
    SetEvent(r.cancel);
    WaitForSingleObject(r.finished, INFINITE);
    r.worker.join();
  }
  if (r.request) {
    ResetEvent(r.handleClosed);
    HINTERNET handle = r.request;
    r.request = nullptr;
    if (WinHttpCloseHandle(handle)) WaitForSingleObject(r.handleClosed, INFINITE);
  }
}

DWORD SimpleHttp::WaitForStep() {
  const HANDLE handles[2] = {request_.cancel, request_.stepDone};
  switch (WaitForMultipleObjects(2, handles, FALSE, INFINITE)) {
    case WAIT_OBJECT_0: return k_cancelled;
    case WAIT_OBJECT_0 + 1: return request_.error;
    default: return GetLastError();
  }
}

std::uint32_t SimpleHttp::Post(const Url& url, const std::vector<std::uint8_t>& body, const std::wstring& headers,
                               std::vector<std::uint8_t>* response) {
  {
    std::lock_guard<std::mutex> guard(post_lock_);
    if (closing_) {
      SetLastError(k_cancelled);
      return 0;
    }
    posting_ = true;
  }
  struct Leave {
    SimpleHttp& self;
    ~Leave() {
      std::lock_guard<std::mutex> guard(self.post_lock_);
      self.posting_ = false;
      self.post_left_.notify_all();
    }
  } leave{*this};

  connection_.reset();
  HINTERNET connection = WinHttpConnect(session_.get(), strings::to_wide_utf8(url.host).c_str(), url.port, 0);
  if (!connection) Fail("Unable to initialize a WinHTTP connection!");
  connection_ = Shared(connection);
  request_.body = body;
  StartRequest(L"POST", url, headers, response != nullptr);

  if (WaitForSingleObject(request_.responseReady, INFINITE) != WAIT_OBJECT_0) Fail("WaitForSingleObject has failed!");
  DWORD failure = request_.result;
  DWORD status = 0;
  if (failure == 0) {
    DWORD length = sizeof status;
    if (!WinHttpQueryHeaders(request_.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX)) {
      failure = GetLastError();
    }
  }
  if (failure == 0) {
    WaitForSingleObject(request_.finished, INFINITE);
    // A body cut short is a failure too, not a status with part of the body.
    failure = request_.result;
  }
  if (failure != 0) {
    SetLastError(failure);
    return 0;
  }
  if (response && request_.response) *response = std::move(*request_.response);
  SetLastError(0);
  return status;
}

void SimpleHttp::StartRequest(const wchar_t* verb, const Url& url, const std::wstring& headers, bool want_response) {
  if (!connection_) throw exceptions::error(ERROR_INVALID_PARAMETER, "SimpleHttp: no connection");
  std::vector<std::uint8_t> body = std::move(request_.body);
  StopRequest();
  Request& r = request_;
  {
    std::lock_guard<std::mutex> guard(post_lock_);
    if (closing_) throw exceptions::error(static_cast<int>(k_cancelled), "SimpleHttp: the client is closing");
    for (HANDLE e : {r.stepDone, r.responseReady, r.finished, r.handleClosed, r.cancel}) ResetEvent(e);
  }
  r.error = 0;
  r.bytesRead = 0;
  r.result = 0;
  r.body = std::move(body);
  r.response.reset();
  r.buffer.clear();
  r.received = 0;
  r.session = session_;
  r.connection = connection_;

  std::wstring object = strings::to_wide_utf8(url.path);
  if (!url.query.empty()) object += L"?" + strings::to_wide_utf8(url.query);
  const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | (url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
  r.request = WinHttpOpenRequest(r.connection.get(), verb, object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!r.request) Fail("Unable to initialize WinHTTP request!");
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&r);
  if (!WinHttpSetOption(r.request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    Fail("Unable to set WinHTTP context!");
  }
  if (WinHttpSetStatusCallback(r.request, OnStatus, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    Fail("Unable to set WinHTTP status callback!");
  }
  if (!headers.empty() &&
      !WinHttpAddRequestHeaders(r.request, headers.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD_IF_NEW)) {
    Fail("Unable to add headers to the request!");
  }
  if (!proxyUser.empty() &&
      !WinHttpSetCredentials(r.request, WINHTTP_AUTH_TARGET_PROXY, proxyScheme, AsAnsiOf(proxyUser, proxyCodePage).c_str(),
                             AsAnsiOf(proxyPassword, proxyCodePage).c_str(), nullptr)) {
    Fail("Unable to set proxy credentials!");
  }
  if (!serverUser.empty() &&
      !WinHttpSetCredentials(r.request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                             AsAnsiOf(serverUser, serverCodePage).c_str(), AsAnsiOf(serverPassword, serverCodePage).c_str(),
                             nullptr)) {
    Fail("Unable to set server credentials!");
  }
  if (want_response) r.response = std::make_unique<std::vector<std::uint8_t>>();
  try {
    r.worker = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

void SimpleHttp::Work() {
  Request& r = request_;
  auto step = [&]() -> DWORD { return WaitForStep(); };
  DWORD failure = 0;
  if (!WinHttpSendRequest(r.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, r.body.empty() ? nullptr : r.body.data(),
                          static_cast<DWORD>(r.body.size()), static_cast<DWORD>(r.body.size()), 0)) {
    failure = GetLastError();
  }
  if (!failure) failure = step();
  if (!failure && !WinHttpReceiveResponse(r.request, nullptr)) failure = GetLastError();
  if (!failure) failure = step();
  if (failure) r.result = failure;
  SetEvent(r.responseReady);
  // Without Content-Length the body is read to its end all the same.
  if (!failure && r.response) {
    r.buffer.resize(k_buffer_size);
    for (;;) {
      r.bytesRead = 0;
      if (!WinHttpReadData(r.request, r.buffer.data(), k_buffer_size, nullptr)) {
        failure = GetLastError();
        break;
      }
      if ((failure = step()) != 0) break;
      if (r.bytesRead == 0) break;
      r.response->insert(r.response->end(), r.buffer.begin(), r.buffer.begin() + r.bytesRead);
      r.received += r.bytesRead;
    }
    if (failure) r.result = failure;
  }
  SetEvent(r.responseReady);
  SetEvent(r.finished);
}

}  // namespace plx::net
