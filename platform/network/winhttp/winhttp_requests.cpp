// WinHTTP's exchange calls: sending a request and its body, receiving the response and reading its body, each
// blocking on the calling thread, or in asynchronous mode queued on the request's machine thread and completed
// through the status callback.
#include <algorithm>
#include <cstring>

#include "platform/network/detail/winhttp_headers.h"
#include "platform/network/detail/winhttp_objects.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"

using namespace plx::platform::detail::winhttp;
using plx::platform::to_utf8;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A real exchange over a socket does not speed up with the machine clock: the time scale never shortens a
// connect or receive limit below this much real time (a limit shorter than it keeps its own length).
constexpr std::int64_t kRealFloorMs = 10000;

std::int64_t real_ms(int machine_ms) {
  if (machine_ms <= 0) return 0;
  const std::int64_t scaled =
      std::max<std::int64_t>(1, plx::platform::real_ns_for_machine_ms(static_cast<std::uint64_t>(machine_ms)) / 1000000);
  return std::max(scaled, std::min<std::int64_t>(machine_ms, kRealFloorMs));
}

// The proxy of a WinHTTP proxy text for the scheme: "http=a:1;https=b:2", a list "a:1; b:2" (the first is used)
// or one "host:port", each optionally written with "http://".
std::string pick_proxy(const std::wstring& text, bool secure) {
  std::string list = to_utf8(text);
  for (char& c : list) {
    if (c == ' ') c = ';';
  }
  std::string plain, by_scheme;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    std::string entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    if (equals == std::string::npos) {
      if (plain.empty()) plain = entry;
      continue;
    }
    const std::string scheme = entry.substr(0, equals);
    if (by_scheme.empty() && scheme == (secure ? "https" : "http")) by_scheme = entry.substr(equals + 1);
  }
  std::string chosen = by_scheme.empty() ? plain : by_scheme;
  const auto scheme = chosen.find("://");
  if (scheme != std::string::npos) chosen = chosen.substr(scheme + 3);
  while (!chosen.empty() && chosen.back() == '/') chosen.pop_back();
  return chosen;
}

exchange_setup setup_of(request_object& r, const std::string& optional, DWORD total) {
  exchange_setup s;
  connection_object& c = *r.connection;
  s.secure = (r.flags & WINHTTP_FLAG_SECURE) != 0;
  s.host = to_utf8(c.server);
  if (s.host.size() > 2 && s.host.front() == '[' && s.host.back() == ']') s.host = s.host.substr(1, s.host.size() - 2);
  s.port = c.port ? c.port : (s.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  s.target = to_utf8(r.object_name);
  s.verb = to_utf8(r.verb);
  s.agent = to_utf8(c.session->agent);
  s.optional = optional;
  s.body_size = total > optional.size() ? static_cast<std::int64_t>(total - optional.size()) : 0;
  for (const auto& [name, value] : r.headers) {
    const std::string n = to_utf8(name);
    const std::string v = to_utf8(value);
    if (total == 0 && plx::platform::iequals(name, L"Content-Length")) {
      // The way to announce a body beyond 4 GiB: the length comes from the header.
      s.body_size = std::max<std::int64_t>(0, std::strtoll(v.c_str(), nullptr, 10) - static_cast<std::int64_t>(optional.size()));
      continue;
    }
    if (total == 0 && plx::platform::iequals(name, L"Transfer-Encoding") &&
        plx::platform::iequals(value, L"chunked"))
      s.body_size = -1;
    s.header_lines.push_back(n + ":" + (v.empty() ? "" : " " + v));
  }
  if (s.verb == "HEAD") s.body_size = 0;
  std::wstring proxy_text;
  if (r.access == WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxy_text = r.proxy;
  if (r.access == WINHTTP_ACCESS_TYPE_DEFAULT_PROXY) proxy_text = machine_default_proxy();
  // Access type 4 finds no proxy script on this machine and goes direct.
  s.proxy = pick_proxy(proxy_text, s.secure);
  s.proxy_scheme = r.proxy_scheme;
  s.proxy_user = to_utf8(r.proxy_user);
  s.proxy_password = to_utf8(r.proxy_password);
  s.server_scheme = r.server_scheme;
  s.user = to_utf8(r.user);
  s.password = to_utf8(r.password);
  s.follow_redirects = r.follow_redirects && r.redirect_policy != WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  s.https_to_http = r.redirect_policy == WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
  s.http_version_minor = r.http_minor;
  s.protocols = c.session->protocols;
  s.security_flags = r.security_flags;
  s.connect_real_ms = real_ms(r.limits.connect);
  s.receive_real_ms = real_ms(r.limits.receive);
  return s;
}

void deliver_notice(request_object* r, const notice& n) {
  if (n.status == WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER) {
    std::wstring text = n.text;
    r->notify(n.status, text.data(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  } else {
    r->notify(n.status, nullptr, 0);
  }
}

void report_secure_failure(request_object* r, DWORD error) {
  if (error != ERROR_WINHTTP_SECURE_FAILURE || !r->wire) return;
  DWORD flags = r->wire->secure_failure();
  r->notify(WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, &flags, sizeof flags);
}

void complete_error(request_object* r, DWORD_PTR api, DWORD error) {
  report_secure_failure(r, error);
  WINHTTP_ASYNC_RESULT result{api, error};
  r->notify(WINHTTP_CALLBACK_STATUS_REQUEST_ERROR, &result, sizeof result);
}

BOOL sync_failure(request_object* r, DWORD error) {
  report_secure_failure(r, error);
  return fail(error);
}

void notify_sent(request_object* r, DWORD bytes) {
  r->notify(WINHTTP_CALLBACK_STATUS_REQUEST_SENT, &bytes, sizeof bytes);
}

std::shared_ptr<request_object> request_of(HINTERNET handle) {
  return find_as<request_object>(handle, kind::request);
}

}  // namespace

BOOL WINAPI WinHttpSendRequest(HINTERNET handle, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                               DWORD optional_length, DWORD total_length, DWORD_PTR context) {
  auto r = request_of(handle);
  if (!r) return FALSE;
  if (total_length < optional_length && total_length != 0) return fail(ERROR_INVALID_PARAMETER);
  request_object* raw = r.get();
  {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (r->wire) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (context) r->context = context;
    if (headers && headers_length != 0) {
      const std::wstring text = headers_length == static_cast<DWORD>(-1) ? std::wstring(headers)
                                                                          : std::wstring(headers, headers_length);
      const DWORD error = add_header_lines(r->headers, text, WINHTTP_ADDREQ_FLAG_ADD);
      if (error) return fail(error);
    }
    const std::string data = optional ? std::string(static_cast<const char*>(optional), optional_length) : std::string();
    exchange_setup setup = setup_of(*r, data, total_length);
    r->chunked_body = setup.body_size < 0;
    r->body_due = setup.body_size > 0 ? static_cast<std::uint64_t>(setup.body_size) : 0;
    const bool on_caller = !r->async;
    r->wire = std::make_unique<exchange>(std::move(setup), [raw](const notice& n) { deliver_notice(raw, n); }, on_caller);
  }
  const DWORD sent = optional_length;
  if (r->async) {
    raw->post([raw, sent] {
      const DWORD error = raw->wire->wait_until_sending();
      if (error) return complete_error(raw, API_SEND_REQUEST, error);
      notify_sent(raw, sent);
      {
        std::lock_guard<std::recursive_mutex> g(raw->lock);
        raw->send_completed = true;  // before the notice: its callback may ask for the response at once
      }
      raw->notify(WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, nullptr, 0);
    });
    SetLastError(0);
    return TRUE;
  }
  const DWORD error = r->wire->wait_until_sending();
  if (error) return sync_failure(raw, error);
  notify_sent(raw, sent);
  SetLastError(0);
  return TRUE;
}

BOOL WINAPI WinHttpWriteData(HINTERNET handle, LPCVOID buffer, DWORD count, LPDWORD written) {
  auto r = request_of(handle);
  if (!r) return FALSE;
  request_object* raw = r.get();
  {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (!r->wire || r->response_received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (!buffer && count) return fail(ERROR_INVALID_PARAMETER);
    if (!r->chunked_body) {
      if (count > r->body_due) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
      r->body_due -= count;
    }
  }
  if (r->async) {
    std::string copy(static_cast<const char*>(buffer), count);
    raw->post([raw, copy = std::move(copy)] {
      const DWORD error = raw->wire->write(copy.data(), copy.size());
      if (error) return complete_error(raw, API_WRITE_DATA, error);
      DWORD n = static_cast<DWORD>(copy.size());
      notify_sent(raw, n);
      raw->notify(WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE, &n, sizeof n);
    });
    if (written) *written = 0;
    SetLastError(0);
    return TRUE;
  }
  const DWORD error = r->wire->write(buffer, count);
  if (error) return sync_failure(raw, error);
  notify_sent(raw, count);
  if (written) *written = count;
  SetLastError(0);
  return TRUE;
}

BOOL WINAPI WinHttpReceiveResponse(HINTERNET handle, LPVOID reserved) {
  auto r = request_of(handle);
  if (!r) return FALSE;
  if (reserved) return fail(ERROR_INVALID_PARAMETER);
  request_object* raw = r.get();
  {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (!r->wire || r->response_received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    // An asynchronous request may ask for its response only once its send has completed.
    if (r->async && !r->send_completed) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  }
  auto received = [raw] {
    {
      std::lock_guard<std::recursive_mutex> g(raw->lock);
      raw->response_received = true;
    }
    DWORD size = static_cast<DWORD>(raw->wire->head().raw.size());
    raw->notify(WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED, &size, sizeof size);
  };
  if (r->async) {
    raw->post([raw, received] {
      raw->notify(WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE, nullptr, 0);
      const DWORD error = raw->wire->wait_for_head();
      if (error) return complete_error(raw, API_RECEIVE_RESPONSE, error);
      received();
      raw->notify(WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, nullptr, 0);
    });
    SetLastError(0);
    return TRUE;
  }
  raw->notify(WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE, nullptr, 0);
  const DWORD error = r->wire->wait_for_head();
  if (error) return sync_failure(raw, error);
  received();
  SetLastError(0);
  return TRUE;
}

BOOL WINAPI WinHttpQueryDataAvailable(HINTERNET handle, LPDWORD available) {
  auto r = request_of(handle);
  if (!r) return FALSE;
  request_object* raw = r.get();
  {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (!r->response_received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  }
  if (r->async) {
    raw->post([raw] {
      std::size_t n = 0;
      const DWORD error = raw->wire->available(&n);
      if (error) return complete_error(raw, API_QUERY_DATA_AVAILABLE, error);
      DWORD count = static_cast<DWORD>(std::min<std::size_t>(n, 0x7FFFFFFF));
      raw->notify(WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE, &count, sizeof count);
    });
    if (available) *available = 0;
    SetLastError(0);
    return TRUE;
  }
  std::size_t n = 0;
  const DWORD error = r->wire->available(&n);
  if (error) return sync_failure(raw, error);
  if (available) *available = static_cast<DWORD>(std::min<std::size_t>(n, 0x7FFFFFFF));
  SetLastError(0);
  return TRUE;
}

BOOL WINAPI WinHttpReadData(HINTERNET handle, LPVOID buffer, DWORD count, LPDWORD read) {
  auto r = request_of(handle);
  if (!r) return FALSE;
  request_object* raw = r.get();
  {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (!r->response_received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    if (!buffer && count) return fail(ERROR_INVALID_PARAMETER);
  }
  if (r->async) {
    raw->post([raw, buffer, count] {
      std::size_t n = 0;
      const DWORD error = raw->wire->read(buffer, count, &n);
      if (error) return complete_error(raw, API_READ_DATA, error);
      raw->notify(WINHTTP_CALLBACK_STATUS_READ_COMPLETE, buffer, static_cast<DWORD>(n));
    });
    if (read) *read = 0;
    SetLastError(0);
    return TRUE;
  }
  std::size_t n = 0;
  const DWORD error = r->wire->read(buffer, count, &n);
  if (error) return sync_failure(raw, error);
  if (read) *read = static_cast<DWORD>(n);
  SetLastError(0);
  return TRUE;
}
