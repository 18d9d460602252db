// One HTTP exchange of the WinHTTP stand-in, carried by libcurl on a worker thread of its own: the request's
// callers hand it request bytes and take response bytes through the blocking operations below, which return
// a WinHTTP error code (0 on success). The worker resolves names through the machine, judges the server
// certificate itself (certificate_judge.h) and reports the connecting and sending-request points as notices.
//
// Thread safety: every member may be called from any thread; `abort` may race with any other member.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/network/detail/host_sockets.h"
#include "platform/base/types.h"

namespace plx::platform::detail::winhttp {

struct exchange_setup {
  bool secure = false;
  std::string host;            // as given to WinHttpConnect (a name or an address literal)
  std::uint16_t port = 0;
  std::string target;          // the object name, sent as given
  std::string verb = "GET";
  std::vector<std::string> header_lines;  // "Name: value"
  std::string agent;           // empty: no User-Agent
  std::string proxy;           // "host:port" of an HTTP proxy, empty for none
  std::string proxy_user, proxy_password;
  DWORD proxy_scheme = 0;      // WINHTTP_AUTH_SCHEME_*, 0: no credentials
  DWORD server_scheme = 0;
  std::string user, password;
  bool follow_redirects = true;
  bool https_to_http = false;  // a redirect from HTTPS to HTTP is followed too
  int http_version_minor = 1;  // 0: HTTP/1.0
  DWORD protocols = 0;         // WINHTTP_FLAG_SECURE_PROTOCOL_*
  DWORD security_flags = 0;    // SECURITY_FLAG_IGNORE_*
  std::string optional;        // optional data of WinHttpSendRequest
  std::int64_t body_size = 0;  // bytes after the optional data; -1: caller-framed chunks
  std::int64_t connect_real_ms = 0;  // 0: no limit
  std::int64_t receive_real_ms = 0;
};

struct response_head {
  int status = 0;
  std::string version = "HTTP/1.1";
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string raw;  // status line and header lines, each ending in "\r\n", then "\r\n"
};

// Reads one line of a response head into `head` (a status line starts a new one); true for the blank line
// that ends the head.
bool read_head_line(response_head& head, std::string line);

// A notice of the worker: connecting to a server (with the address text) or sending the request.
struct notice {
  DWORD status = 0;
  std::wstring text;
};

class exchange {
 public:
  // `deliver` runs on the worker thread, or with `deliver_on_caller` on the thread that waits in one of the
  // blocking calls below (the worker waits meanwhile).
  exchange(exchange_setup setup, std::function<void(const notice&)> deliver, bool deliver_on_caller);
  ~exchange();
  exchange(const exchange&) = delete;
  exchange& operator=(const exchange&) = delete;

  // Until the request may be sent (connected, certificate accepted) and its notices delivered, or failure.
  DWORD wait_until_sending();
  // Hands request bytes to the wire; returns once libcurl has taken them.
  DWORD write(const void* bytes, std::size_t count);
  // Until the final response head is there.
  DWORD wait_for_head();
  response_head head() const;
  // Bytes ready to read (0 at the end of the body), waiting for some when none are there yet.
  DWORD available(std::size_t* count);
  DWORD read(void* buffer, std::size_t count, std::size_t* taken);
  // Ends every blocking call with 12017 and stops the worker; waits for it unless called on it.
  void abort();
  bool on_worker_thread() const { return std::this_thread::get_id() == worker_.get_id(); }
  void join();

  // What the TLS handshake saw: the server certificate (DER) and the secure-failure flags.
  std::vector<std::uint8_t> server_certificate() const;
  DWORD secure_failure() const;
  bool endpoints(net_endpoint* local, net_endpoint* remote) const;

  // Called by the worker's callbacks.
  struct state;

 private:
  void run();
  std::unique_ptr<state> state_;
  std::thread worker_;
};

// The WinHTTP code for a libcurl result.
DWORD error_of_curl(int curl_code);

}  // namespace plx::platform::detail::winhttp
