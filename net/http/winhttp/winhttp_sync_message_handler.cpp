#include "net/http/winhttp/winhttp_sync_message_handler.h"

#include <algorithm>
#include <vector>

#include "framework/strings/conversions.h"
#include "net/http/messages/http_exceptions.h"
#include "net/http/winhttp/certificate_checks.h"
#include "net/http/winhttp/winhttp_calls.h"
#include "net/http/winhttp/winhttp_request_setup.h"
#include "net/http/winhttp/winhttp_texts.h"
#include "tasks/cancel/this_task.h"

namespace plx::net {

namespace winhttp_sync_message_handler {

namespace {

constexpr DWORD k_piece = 65536;

void close_slot(std::atomic<HINTERNET>& slot) {
  if (HINTERNET handle = slot.exchange(nullptr)) WinHttpCloseHandle(handle);
}

// What the sending-request notification checks, reached through the request's context value.
struct certificate_check {
  std::shared_ptr<const CertificateValidator> validator;
  std::wstring host;  // non-empty: the certificate must be valid for this name
  std::atomic<HINTERNET>* request = nullptr;
  bool failed = false;
};

bool certificate_acceptable(HINTERNET handle, const certificate_check& check) {
  PCCERT_CONTEXT certificate = nullptr;
  DWORD length = sizeof(certificate);
  if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &length) || !certificate) {
    return false;
  }
  bool accepted = check.host.empty() || IsCertificateValidForHost(certificate, check.host);
  if (accepted && check.validator && *check.validator) accepted = (*check.validator)(certificate);
  CertFreeCertificateContext(certificate);
  return accepted;
}

void WINAPI on_status(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || context == 0) return;
  auto& check = *reinterpret_cast<certificate_check*>(context);
  if (certificate_acceptable(handle, check)) return;
  check.failed = true;
  // Closing the request here stops it before its first byte; the blocking send then fails.
  close_slot(*check.request);
}

}  // namespace

struct exchange {
  WinHttp& owner;
  std::atomic<HINTERNET> request{nullptr};
  std::vector<std::shared_ptr<tasklib::keep_registered>> registrations;

  ~exchange() {
    registrations.clear();
    close_slot(request);
  }

  // Registers closing `slot` on the task's and the request's cancellation, then checks both.
  void watch(std::atomic<HINTERNET>& slot, const std::shared_ptr<tasklib::cancellation_ifc>& cancellation) {
    auto close = [&slot] { close_slot(slot); };
    registrations.push_back(tasklib::this_task::register_cancellation_callback_without_cancelation_check(close));
    if (tasklib::this_task::is_cancelled()) throw tasklib::canceled_exception();
    if (cancellation) {
      registrations.push_back(tasklib::register_cancellation_callback(*cancellation, close));
      if (cancellation->is_cancelled()) throw WinHttpException("Aborted by cancellation callback", ERROR_CANCELLED);
    }
  }
};

WinHttp::WinHttp(std::shared_ptr<const ProxySettings> proxy, std::shared_ptr<const HttpSettings> settings,
                 std::shared_ptr<const CertificateValidator> validator)
    : proxy_(std::move(proxy)), settings_(std::move(settings)), validator_(std::move(validator)) {
  session_ = winhttp::OpenSession(settings_->userAgent, 0);
  try {
    winhttp::ConfigureSession(session_, *settings_);
  } catch (...) {
    WinHttpCloseHandle(session_);
    throw;
  }
}

WinHttp::~WinHttp() {
  close_slot(connection_);
  WinHttpCloseHandle(session_);
}

HttpResult WinHttp::HttpRequest(const wchar_t* verb, net::HttpRequest& request, bool with_output, bool with_body,
                                bool use_proxy) {
  const Url& url = request.url;
  const std::wstring server = request.serverAddress.empty() ? strings::to_wide_utf8(url.host) : request.serverAddress;
  const bool by_address = !request.serverAddress.empty();
  if (HINTERNET previous = connection_.exchange(winhttp::Connect(session_, server, url.port))) {
    WinHttpCloseHandle(previous);
  }
  exchange x{*this, {}, {}};
  x.watch(connection_, request.cancellation);

  const DWORD flags = winhttp::RequestFlags(url);
  const bool secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  x.request.store(winhttp::OpenRequest(connection_.load(), verb, winhttp::ObjectName(url), flags));
  x.watch(x.request, request.cancellation);
  HINTERNET handle = x.request.load();
  if (!handle) throw tasklib::canceled_exception();

  if (secure && by_address) {
    winhttp::SetOptionDword(handle, WINHTTP_OPTION_SECURITY_FLAGS, SECURITY_FLAG_IGNORE_CERT_CN_INVALID);
  }
  winhttp::ApplyProxy(url, handle, *proxy_, use_proxy);
  winhttp::ApplyHttpSettings(handle, *settings_, request.timeout);
  if (request.requestHeaders) winhttp::AddRequestHeaders(handle, *request.requestHeaders);

  IInputStream* body = with_body ? request.body.get() : nullptr;
  std::wstring header_text;
  const DWORD total = winhttp::AddBodyHeaders(body, header_text);
  if (conditionTime != 0) {
    header_text += winhttp::ConditionHeaderLine(conditionTime);
    conditionTime = 0;
  }

  certificate_check check{validator_, by_address ? strings::to_wide_utf8(url.host) : std::wstring(), &x.request};
  if (secure) {
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&check);
    winhttp::SetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
    if (WinHttpSetStatusCallback(handle, on_status, WINHTTP_CALLBACK_STATUS_SENDING_REQUEST, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
      throw WinHttpException("WinHttpSetStatusCallback failed.", GetLastError());
    }
  }
  try {
    winhttp::SendRequest(handle, header_text, total);
  } catch (const WinHttpException&) {
    if (check.failed) throw CertificatePinningFailed(0);
    throw;
  }
  if (check.failed) throw CertificatePinningFailed(0);

  if (body) {
    winhttp::SendBody(*body, [handle](const std::uint8_t* p, DWORD count) {
      while (count != 0) {
        DWORD written = 0;
        if (!WinHttpWriteData(handle, p, count, &written)) throw WinHttpException("WinHttpWriteData failed.", GetLastError());
        p += written;
        count -= written;
      }
    });
  }

  winhttp::ReceiveResponse(handle);
  request.serverAddress = winhttp::QueryServerAddress(handle);
  const winhttp::Status status = winhttp::QueryStatus(handle);
  if (request.responseHeaders) winhttp::ReadResponseHeaders(handle, *request.responseHeaders, conditionTime);

  if (with_output && request.output) {
    if (const std::uint64_t length = winhttp::QueryContentLength(handle)) request.output->SetSizeHint(length);
    std::vector<std::uint8_t> buffer(k_piece);
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(handle, &available)) {
        throw WinHttpException("WinHttpQueryDataAvailable failed.", GetLastError());
      }
      if (available == 0) break;
      while (available != 0) {
        DWORD read = 0;
        if (!WinHttpReadData(handle, buffer.data(), std::min(available, k_piece), &read)) {
          throw WinHttpException("WinHttpReadData failed.", GetLastError());
        }
        if (read == 0) break;
        request.output->Write(buffer.data(), read);
        available -= read;
      }
    }
  }
  return {status.code, status.text};
}

HttpResult PerformByWinHttp(WinHttp& winhttp, HttpRequest& request) {
  const wchar_t* verb = nullptr;
  bool output = true;
  bool body = false;
  bool conditional = false;
  switch (request.method) {
    case HttpMethod::Get: verb = L"GET"; conditional = true; break;
    case HttpMethod::Head: verb = L"GET"; output = false; conditional = true; break;
    case HttpMethod::Post: verb = L"POST"; body = true; break;
    case HttpMethod::Put: verb = L"PUT"; body = true; break;
    default:
      throw exceptions::error(-1, ("plx::net::winhttp_sync_message_handler::PerformByWinHttp: Http request " +
                                   std::to_string(static_cast<std::int32_t>(request.method)) + " is not implemented")
                                      .c_str());
  }
  const ProxySettings& proxy = winhttp.Proxy();
  const bool use_proxy = ShouldUseProxy(proxy);
  HttpMessageHandler::Result result = RunWithProxyFallback(request, use_proxy, proxy.Fallback, [&](bool with_proxy) {
    if (conditional) winhttp.conditionTime = request.conditionTime;
    const HttpResult r = winhttp.HttpRequest(verb, request, output, body, with_proxy);
    if (conditional) request.conditionTime = winhttp.conditionTime;
    return HttpMessageHandler::Result{r.statusCode, r.statusText, {}};
  });
  return {result.statusCode, result.statusText};
}

}  // namespace winhttp_sync_message_handler

HttpMessageHandler::Result WinHttpSyncMessageHandler::Perform(const std::shared_ptr<HttpRequest>& request,
                                                              const std::shared_ptr<HttpMessageHandlerHint>&) {
  winhttp_sync_message_handler::WinHttp working(GetProxySettings(), GetSettings(), GetCertificateValidator());
  const auto result = winhttp_sync_message_handler::PerformByWinHttp(working, *request);
  return {result.statusCode, result.statusText, {}};
}

}  // namespace plx::net
