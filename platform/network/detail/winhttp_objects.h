// The objects behind WinHTTP's handles: sessions, connections and requests, the handle table, the status
// callback and its notifications, and the asynchronous call queue of a request.
//
// Thread safety: the table and each object's fields are guarded by the object's lock; notifications of one
// handle never overlap, and none follows its handle-closing notification.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/network/detail/winhttp_transfer.h"
#include "platform/base/errors.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::platform::detail::winhttp {

enum class kind { session, connection, request };

struct timeouts {
  int resolve = 0;
  int connect = 60000;
  int send = 30000;
  int receive = 30000;
};

struct handle_object {
  explicit handle_object(kind k) : type(k) {}
  virtual ~handle_object() = default;

  const kind type;
  HINTERNET handle = nullptr;
  bool async = false;

  std::recursive_mutex lock;
  WINHTTP_STATUS_CALLBACK callback = nullptr;
  DWORD notifications = 0;
  DWORD_PTR context = 0;
  timeouts limits;
  std::wstring proxy;     // named proxy text, empty for none
  DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
  DWORD protocols = 0;
  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DEFAULT;  // copied from parent to child
  std::atomic<bool> closed{false};
  bool closing_sent = false;

  // Calls the status callback, unless it is not interested or the handle-closing notification went out.
  void notify(DWORD status, void* info, DWORD info_length);
};

struct session_object : handle_object {
  session_object() : handle_object(kind::session) {}
  std::wstring agent;
};

struct connection_object : handle_object {
  connection_object() : handle_object(kind::connection) {}
  std::shared_ptr<session_object> session;
  std::wstring server;
  INTERNET_PORT port = 0;
};

struct request_object : handle_object {
  request_object() : handle_object(kind::request) {}
  ~request_object() override;

  std::shared_ptr<connection_object> connection;
  std::wstring verb;
  std::wstring object_name;
  DWORD flags = 0;
  std::vector<std::pair<std::wstring, std::wstring>> headers;
  DWORD security_flags = 0;
  bool follow_redirects = true;
  int http_minor = 1;
  DWORD server_scheme = 0;
  DWORD proxy_scheme = 0;
  std::wstring user, password;
  std::wstring proxy_user, proxy_password;

  // The exchange, from WinHttpSendRequest on.
  std::unique_ptr<exchange> wire;
  std::uint64_t body_due = 0;   // bytes the caller still has to write (known length)
  bool chunked_body = false;
  bool response_received = false;
  bool send_completed = false;  // asynchronous: SENDREQUEST_COMPLETE has gone out

  // Asynchronous calls run one at a time on the request's machine thread.
  std::mutex queue_lock;
  std::condition_variable queue_changed;
  std::deque<std::function<void()>> queue;
  bool queue_stop = false;
  std::thread queue_thread;
  void post(std::function<void()> call);
  void stop_queue();
};

// Table of open handles; a closed handle is gone from it.
HINTERNET add_handle(const std::shared_ptr<handle_object>& object);
std::shared_ptr<handle_object> find_handle(HINTERNET handle);
std::shared_ptr<handle_object> remove_handle(HINTERNET handle);

// The object of `handle` when it is of kind `k`; else null with 6 (unknown or closed) or 12018 set.
template <typename T>
std::shared_ptr<T> find_as(HINTERNET handle, kind k) {
  auto object = find_handle(handle);
  if (!object) {
    SetLastError(6);
    return nullptr;
  }
  if (object->type != k) {
    SetLastError(12018);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// The machine's default proxy (profile "network.winhttp_proxy"), empty for none.
std::wstring machine_default_proxy();
// The protocols a new session allows on the profile's Windows, and whether a set can be chosen there.
DWORD default_protocols();
bool protocols_supported(DWORD protocols);

}  // namespace plx::platform::detail::winhttp
