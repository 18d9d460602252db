#include "net/http/winhttp/winhttp_message_handler.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "framework/strings/conversions.h"
#include "net/http/messages/http_exceptions.h"
#include "net/http/winhttp/async_request_context.h"
#include "net/http/winhttp/winhttp_calls.h"
#include "net/http/winhttp/winhttp_request_setup.h"
#include "net/http/winhttp/winhttp_texts.h"

namespace plx::net {

namespace {

using winhttp::AsyncRequestContext;
constexpr DWORD k_piece = 64 * 1024;

struct session {
  HINTERNET handle = nullptr;
  std::shared_ptr<const ProxySettings> proxy;
  std::shared_ptr<const HttpSettings> settings;
  std::shared_ptr<const CertificateValidator> validator;
  std::atomic<HINTERNET> connection{nullptr};
  std::int64_t conditionTime = 0;

  ~session() {
    if (HINTERNET c = connection.exchange(nullptr)) WinHttpCloseHandle(c);
    if (handle) WinHttpCloseHandle(handle);
  }
};

void write_piece(AsyncRequestContext& context, const std::uint8_t* data, DWORD count) {
  while (count != 0) {
    context.ClearState(AsyncRequestContext::RequestSent | AsyncRequestContext::SendComplete);
    if (!WinHttpWriteData(context.Handle(), data, count, nullptr)) {
      throw WinHttpException("WinHttpWriteData failed.", GetLastError());
    }
    const DWORD written = std::min(context.WaitForCount(AsyncRequestContext::Counter::Written, 0), count);
    context.WaitForState(AsyncRequestContext::RequestSent);
    data += written;
    count -= written;
  }
}

void read_body(AsyncRequestContext& context, IOutputStream& output) {
  HINTERNET handle = context.Handle();
  if (const std::uint64_t length = winhttp::QueryContentLength(handle)) output.SetSizeHint(length);
  std::vector<std::uint8_t> buffer(k_piece);
  for (;;) {
    if (!WinHttpQueryDataAvailable(handle, nullptr)) {
      throw WinHttpException("WinHttpQueryDataAvailable failed.", GetLastError());
    }
    DWORD available = context.WaitForCount(AsyncRequestContext::Counter::Available, AsyncRequestContext::NoMoreData);
    if (available == 0) return;
    while (available != 0) {
      const DWORD wanted = std::min(available, k_piece);
      if (!WinHttpReadData(handle, buffer.data(), wanted, nullptr)) {
        throw WinHttpException("WinHttpReadData failed.", GetLastError());
      }
      const DWORD read = context.WaitForCount(AsyncRequestContext::Counter::Read, AsyncRequestContext::NoMoreData);
      if (read == 0) return;
      output.Write(buffer.data(), read);
      available -= std::min(read, available);
    }
  }
}

HttpMessageHandler::Result run_request(session& s, HttpRequest& request, const wchar_t* verb, bool with_body,
                                       bool with_output, bool use_proxy) {
  const Url& url = request.url;
  if (HINTERNET previous = s.connection.exchange(winhttp::Connect(s.handle, strings::to_wide_utf8(url.host), url.port))) {
    WinHttpCloseHandle(previous);
  }
  const DWORD flags = winhttp::RequestFlags(url);
  const bool secure = (flags & WINHTTP_FLAG_SECURE) != 0;

  AsyncRequestContext context(secure ? s.validator : nullptr, request.cancellation);
  HINTERNET handle = winhttp::OpenRequest(s.connection.load(), verb, winhttp::ObjectName(url), flags);
  try {
    context.Register(handle);
  } catch (...) {
    context.Close();
    throw;
  }
  winhttp::ApplyProxy(url, handle, *s.proxy, use_proxy);
  winhttp::ApplyHttpSettings(handle, *s.settings, request.timeout);
  if (request.requestHeaders) winhttp::AddRequestHeaders(handle, *request.requestHeaders);
  IInputStream* body = with_body ? request.body.get() : nullptr;
  std::wstring header_text;
  const DWORD total = winhttp::AddBodyHeaders(body, header_text);
  if (s.conditionTime != 0) {
    header_text += winhttp::ConditionHeaderLine(s.conditionTime);
    s.conditionTime = 0;
  }

  winhttp::SendRequest(handle, header_text, total);
  context.WaitForState(AsyncRequestContext::RequestSent);
  context.WaitForState(AsyncRequestContext::SendComplete);
  if (body) {
    winhttp::SendBody(*body, [&context](const std::uint8_t* data, DWORD count) { write_piece(context, data, count); });
  }

  winhttp::ReceiveResponse(handle);
  context.WaitForState(AsyncRequestContext::ResponseReceived);
  context.WaitForState(AsyncRequestContext::HeadersAvailable);
  request.serverAddress = winhttp::QueryServerAddress(handle);
  const winhttp::Status status = winhttp::QueryStatus(handle);
  if (request.responseHeaders) winhttp::ReadResponseHeaders(handle, *request.responseHeaders, s.conditionTime);
  if (with_output && request.output) read_body(context, *request.output);
  context.Close();
  return {status.code, status.text, {}};
}

}  // namespace

HttpMessageHandler::Result WinHttpMessageHandler::Perform(const std::shared_ptr<HttpRequest>& request,
                                                          const std::shared_ptr<HttpMessageHandlerHint>&) {
  session s;
  s.validator = GetCertificateValidator();
  s.settings = GetSettings();
  s.proxy = GetProxySettings();
  s.handle = winhttp::OpenSession(s.settings->userAgent, WINHTTP_FLAG_ASYNC);
  winhttp::ConfigureSession(s.handle, *s.settings);

  const wchar_t* verb = nullptr;
  bool with_body = false;
  bool conditional = false;
  switch (request->method) {
    case HttpMethod::Get: verb = request->output ? L"GET" : L"HEAD"; conditional = true; break;
    case HttpMethod::Head: verb = L"HEAD"; conditional = true; break;
    case HttpMethod::Post: verb = L"POST"; with_body = true; break;
    case HttpMethod::Put: verb = L"PUT"; with_body = true; break;
    default:
      throw exceptions::error(-1, ("plx::net::`anonymous-namespace'::PerformByWinHttp: Http request " +
                                   std::to_string(static_cast<std::int32_t>(request->method)) + " is not implemented")
                                      .c_str());
  }
  // A SOCKS proxy without fallback fails here, as in the synchronous handler, rather than going direct.
  const bool use_proxy = ShouldUseProxy(*s.proxy);
  return RunWithProxyFallback(*request, use_proxy, s.proxy->Fallback, [&](bool with_proxy) {
    if (conditional) s.conditionTime = request->conditionTime;
    HttpMessageHandler::Result result = run_request(s, *request, verb, with_body, request->method != HttpMethod::Head, with_proxy);
    if (conditional) request->conditionTime = s.conditionTime;
    return result;
  });
}

}  // namespace plx::net
