// WinHTTP's handles: opening, closing, options, time-outs, credentials and status callbacks.
#include <cstring>

#include "platform/crypto/crypto.h"
#include "platform/network/detail/winhttp_objects.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/network/winhttp/winhttp.h"

using namespace plx::platform::detail::winhttp;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool at_least_8_1() {
  const auto& p = plx::platform::current_machine().profile();
  return p.major_version > 6 || (p.major_version == 6 && p.minor_version >= 3);
}

void inherit(handle_object& child, handle_object& parent) {
  std::lock_guard<std::recursive_mutex> g(parent.lock);
  child.async = parent.async;
  child.callback = parent.callback;
  child.notifications = parent.notifications;
  child.limits = parent.limits;
  child.proxy = parent.proxy;
  child.access = parent.access;
  child.protocols = parent.protocols;
  child.redirect_policy = parent.redirect_policy;
}

void announce_created(handle_object& object) {
  HINTERNET h = object.handle;
  object.notify(WINHTTP_CALLBACK_STATUS_HANDLE_CREATED, &h, sizeof h);
}

// The last of a handle: its calls in progress end, then the handle-closing notification, once.
void finish_close(const std::shared_ptr<handle_object>& object) {
  if (object->type == kind::request) {
    auto* request = static_cast<request_object*>(object.get());
    if (request->wire) request->wire->abort();
    request->stop_queue();
    if (request->wire) request->wire->join();
  }
  HINTERNET h = object->handle;
  object->notify(WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, &h, sizeof h);
}

bool on_own_thread(const std::shared_ptr<handle_object>& object) {
  if (object->type != kind::request) return false;
  auto* request = static_cast<request_object*>(object.get());
  {
    std::lock_guard<std::mutex> g(request->queue_lock);
    if (request->queue_thread.joinable() && request->queue_thread.get_id() == std::this_thread::get_id()) return true;
  }
  return request->wire && request->wire->on_worker_thread();
}

template <typename T>
bool read_value(LPVOID buffer, DWORD length, T* out) {
  if (!buffer || length < sizeof(T)) return false;
  std::memcpy(out, buffer, sizeof(T));
  return true;
}

template <typename T>
BOOL write_value(const T& value, LPVOID buffer, LPDWORD length) {
  if (!length) return fail(ERROR_INVALID_PARAMETER);
  if (!buffer || *length < sizeof(T)) {
    *length = sizeof(T);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, &value, sizeof(T));
  *length = sizeof(T);
  return TRUE;
}

void fill_address(const plx::platform::detail::net_endpoint& e, SOCKADDR_STORAGE* out) {
  std::memset(out, 0, sizeof *out);
  if (e.family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(e.port);
    std::memcpy(a->sin6_addr.u.Byte, e.address.data(), 16);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(out);
    a->sin_family = AF_INET;
    a->sin_port = htons(e.port);
    std::memcpy(&a->sin_addr, e.address.data(), 4);
  }
}

}  // namespace

HINTERNET WINAPI WinHttpOpen(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR, DWORD flags) {
  const bool known = access_type == WINHTTP_ACCESS_TYPE_DEFAULT_PROXY || access_type == WINHTTP_ACCESS_TYPE_NO_PROXY ||
                     access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY ||
                     (access_type == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY && at_least_8_1());
  if (!known || (access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY && (!proxy || !*proxy)) ||
      (flags & ~WINHTTP_FLAG_ASYNC)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto session = std::make_shared<session_object>();
  session->agent = agent ? agent : L"";
  session->async = (flags & WINHTTP_FLAG_ASYNC) != 0;
  session->access = access_type;
  if (access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY) session->proxy = proxy;
  session->protocols = default_protocols();
  SetLastError(0);
  return add_handle(session);
}

HINTERNET WINAPI WinHttpConnect(HINTERNET session_handle, LPCWSTR server, INTERNET_PORT port, DWORD reserved) {
  auto session = find_as<session_object>(session_handle, kind::session);
  if (!session) return nullptr;
  if (!server || !*server || reserved) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto connection = std::make_shared<connection_object>();
  inherit(*connection, *session);
  connection->session = session;
  connection->server = server;
  connection->port = port;
  HINTERNET h = add_handle(connection);
  announce_created(*connection);
  SetLastError(0);
  return h;
}

HINTERNET WINAPI WinHttpOpenRequest(HINTERNET connection_handle, LPCWSTR verb, LPCWSTR object_name, LPCWSTR version,
                                    LPCWSTR referrer, LPCWSTR* accept_types, DWORD flags) {
  auto connection = find_as<connection_object>(connection_handle, kind::connection);
  if (!connection) return nullptr;
  auto request = std::make_shared<request_object>();
  inherit(*request, *connection);
  request->connection = connection;
  request->verb = verb && *verb ? verb : L"GET";
  request->object_name = object_name && *object_name ? object_name : L"/";
  request->flags = flags;
  if (version && std::wstring(version) == L"HTTP/1.0") request->http_minor = 0;
  if (referrer && *referrer) request->headers.emplace_back(L"Referer", referrer);
  if (accept_types) {
    std::wstring accept;
    for (LPCWSTR* t = accept_types; *t; ++t) accept += (accept.empty() ? L"" : L", ") + std::wstring(*t);
    if (!accept.empty()) request->headers.emplace_back(L"Accept", accept);
  }
  HINTERNET h = add_handle(request);
  announce_created(*request);
  SetLastError(0);
  return h;
}

BOOL WINAPI WinHttpCloseHandle(HINTERNET handle) {
  auto object = remove_handle(handle);
  if (!object) return fail(ERROR_INVALID_HANDLE);
  object->closed = true;
  if (object->type == kind::request) {
    auto* request = static_cast<request_object*>(object.get());
    if (request->wire) request->wire->abort();
  }
  if (on_own_thread(object)) {
    // A callback closing its own request: the rest happens once this thread has left the call.
    std::thread([object] { finish_close(object); }).detach();
  } else {
    finish_close(object);
  }
  SetLastError(0);
  return TRUE;
}

WINHTTP_STATUS_CALLBACK WINAPI WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
                                                        DWORD notification_flags, DWORD_PTR) {
  auto object = find_handle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WINHTTP_INVALID_STATUS_CALLBACK;
  }
  std::lock_guard<std::recursive_mutex> g(object->lock);
  WINHTTP_STATUS_CALLBACK previous = object->callback;
  object->callback = callback;
  object->notifications = callback ? notification_flags : 0;
  SetLastError(0);
  return previous;
}

BOOL WINAPI WinHttpSetTimeouts(HINTERNET handle, int resolve_ms, int connect_ms, int send_ms, int receive_ms) {
  auto object = find_handle(handle);
  if (!object) return fail(ERROR_INVALID_HANDLE);
  if (object->type == kind::connection) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  for (int v : {resolve_ms, connect_ms, send_ms, receive_ms}) {
    if (v < -1) return fail(ERROR_INVALID_PARAMETER);
  }
  auto limit = [](int v) { return v < 0 ? 0 : v; };
  std::lock_guard<std::recursive_mutex> g(object->lock);
  object->limits = {limit(resolve_ms), limit(connect_ms), limit(send_ms), limit(receive_ms)};
  return TRUE;
}

BOOL WINAPI WinHttpSetCredentials(HINTERNET handle, DWORD target, DWORD scheme, LPCWSTR user, LPCWSTR password,
                                  LPVOID reserved) {
  auto request = find_as<request_object>(handle, kind::request);
  if (!request) return FALSE;
  const bool one_scheme = scheme == WINHTTP_AUTH_SCHEME_BASIC || scheme == WINHTTP_AUTH_SCHEME_NTLM ||
                          scheme == WINHTTP_AUTH_SCHEME_DIGEST || scheme == WINHTTP_AUTH_SCHEME_NEGOTIATE;
  if ((target != WINHTTP_AUTH_TARGET_SERVER && target != WINHTTP_AUTH_TARGET_PROXY) || !one_scheme || !user ||
      reserved)
    return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::recursive_mutex> g(request->lock);
  if (target == WINHTTP_AUTH_TARGET_PROXY) {
    request->proxy_scheme = scheme;
    request->proxy_user = user;
    request->proxy_password = password ? password : L"";
  } else {
    request->server_scheme = scheme;
    request->user = user;
    request->password = password ? password : L"";
  }
  return TRUE;
}

BOOL WINAPI WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  auto object = find_handle(handle);
  if (!object) return fail(ERROR_INVALID_HANDLE);
  auto* request = object->type == kind::request ? static_cast<request_object*>(object.get()) : nullptr;
  std::lock_guard<std::recursive_mutex> g(object->lock);
  DWORD value = 0;
  switch (option) {
    case WINHTTP_OPTION_CONTEXT_VALUE: {
      DWORD_PTR context = 0;
      if (!read_value(buffer, length, &context)) return fail(ERROR_INVALID_PARAMETER);
      object->context = context;
      return TRUE;
    }
    case WINHTTP_OPTION_SECURITY_FLAGS:
      if (!request) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      if (!read_value(buffer, length, &value)) return fail(ERROR_INVALID_PARAMETER);
      if (value & ~DWORD{0x3300}) return fail(ERROR_INVALID_PARAMETER);
      if (request->wire) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
      request->security_flags = value;
      return TRUE;
    case WINHTTP_OPTION_PROXY: {
      if (object->type == kind::connection) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      WINHTTP_PROXY_INFO info{};
      if (!read_value(buffer, length, &info)) return fail(ERROR_INVALID_PARAMETER);
      if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        if (!info.lpszProxy || !*info.lpszProxy) return fail(ERROR_INVALID_PARAMETER);
        object->proxy = info.lpszProxy;
      } else if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NO_PROXY ||
                 info.dwAccessType == WINHTTP_ACCESS_TYPE_DEFAULT_PROXY ||
                 (info.dwAccessType == WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY && at_least_8_1())) {
        object->proxy.clear();
      } else {
        return fail(ERROR_INVALID_PARAMETER);
      }
      object->access = info.dwAccessType;
      return TRUE;
    }
    case WINHTTP_OPTION_HTTP_VERSION: {
      HTTP_VERSION_INFO v{};
      if (!read_value(buffer, length, &v)) return fail(ERROR_INVALID_PARAMETER);
      if (v.dwMajorVersion != 1 || v.dwMinorVersion > 1) return fail(ERROR_INVALID_PARAMETER);
      if (request) request->http_minor = static_cast<int>(v.dwMinorVersion);
      return TRUE;
    }
    case WINHTTP_OPTION_DISABLE_FEATURE:
    case WINHTTP_OPTION_ENABLE_FEATURE:
      if (!request) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      if (!read_value(buffer, length, &value)) return fail(ERROR_INVALID_PARAMETER);
      if (option == WINHTTP_OPTION_DISABLE_FEATURE && (value & WINHTTP_DISABLE_REDIRECTS)) {
        request->follow_redirects = false;
      }
      // Revocation checking is accepted; revocation is not checked here.
      return TRUE;
    case WINHTTP_OPTION_SECURE_PROTOCOLS:
      if (object->type != kind::session) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      if (!read_value(buffer, length, &value)) return fail(ERROR_INVALID_PARAMETER);
      if (!protocols_supported(value)) return fail(ERROR_INVALID_PARAMETER);
      object->protocols = value;
      return TRUE;
    case WINHTTP_OPTION_REDIRECT_POLICY:
      if (object->type == kind::connection) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      if (!read_value(buffer, length, &value)) return fail(ERROR_INVALID_PARAMETER);
      if (value > WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS) return fail(ERROR_INVALID_PARAMETER);
      object->redirect_policy = value;
      return TRUE;
    case WINHTTP_OPTION_SERVER_CERT_CONTEXT:
    case WINHTTP_OPTION_CONNECTION_INFO:
      return fail(ERROR_WINHTTP_OPTION_NOT_SETTABLE);
    default:
      return fail(ERROR_WINHTTP_INVALID_OPTION);
  }
}

BOOL WINAPI WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length) {
  auto object = find_handle(handle);
  if (!object) return fail(ERROR_INVALID_HANDLE);
  auto* request = object->type == kind::request ? static_cast<request_object*>(object.get()) : nullptr;
  std::lock_guard<std::recursive_mutex> g(object->lock);
  switch (option) {
    case WINHTTP_OPTION_CONTEXT_VALUE:
      return write_value(object->context, buffer, length);
    case WINHTTP_OPTION_SECURITY_FLAGS:
      if (!request) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      return write_value(request->security_flags, buffer, length);
    case WINHTTP_OPTION_SECURE_PROTOCOLS:
      if (object->type != kind::session) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      return write_value(object->protocols, buffer, length);
    case WINHTTP_OPTION_REDIRECT_POLICY:
      if (object->type == kind::connection) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      return write_value(object->redirect_policy, buffer, length);
    case WINHTTP_OPTION_SERVER_CERT_CONTEXT: {
      if (!request) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      if (!(request->flags & WINHTTP_FLAG_SECURE)) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
      const std::vector<std::uint8_t> der = request->wire ? request->wire->server_certificate() : std::vector<std::uint8_t>();
      if (der.empty()) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
      if (!length) return fail(ERROR_INVALID_PARAMETER);
      if (!buffer || *length < sizeof(PCCERT_CONTEXT)) {
        *length = sizeof(PCCERT_CONTEXT);
        return fail(ERROR_INSUFFICIENT_BUFFER);
      }
      PCCERT_CONTEXT context = CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                            static_cast<DWORD>(der.size()));
      if (!context) return FALSE;
      return write_value(context, buffer, length);
    }
    case WINHTTP_OPTION_CONNECTION_INFO: {
      if (!request) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
      plx::platform::detail::net_endpoint local, remote;
      if (!request->wire || !request->wire->endpoints(&local, &remote)) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
      WINHTTP_CONNECTION_INFO info{};
      info.cbSize = sizeof info;
      fill_address(local, &info.LocalAddress);
      fill_address(remote, &info.RemoteAddress);
      return write_value(info, buffer, length);
    }
    default:
      return fail(ERROR_WINHTTP_INVALID_OPTION);
  }
}
