// A strict local HTTP server for tests, standing for the update servers: it listens on 127.0.0.1 and, where the
// host allows binding it, on ::1, on ports the kernel chooses, and serves each connection (HTTP/1.1, kept alive)
// on a thread of its own. A test declares what it expects (method, path, headers that must or must not be there,
// how many times) and the answer (status, headers, body bytes or a file, or a folder below a path prefix), with
// faults on the answer: close after N body bytes, a wrong byte at an offset, a rate limit, a stall before the
// body, Range honoured, ignored (200 with the whole body) or refused (416 with "Content-Range: bytes */N"), a
// body that runs on with filler far past its bytes, no length (the close ends the body).
// A request it was not told about gets 500 and is a failure; so is a declared request that never came, once
// the server stops. Every request (line, headers, body) is kept for the test to read. As an HTTPS server it can
// also cut TLS handshakes off, stand as an HTTP proxy (an HTTPS proxy when it serves TLS), a SOCKS4, SOCKS4a or
// SOCKS5 front, and answer DNS over HTTPS.
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/network/dns_responder.h"
#include "tests/support/network/test_certificates.h"

struct ssl_st;
using SSL = ssl_st;

namespace plx::testing::net {

using header_list = std::vector<std::pair<std::string, std::string>>;

struct http_request {
  std::string method;
  std::string target;
  std::string version;
  header_list headers;
  std::string body;
  bool over_ipv6 = false;
  // A chunked body: its size lines as they came (without CR LF), the last one "0"; `body` holds the data.
  std::vector<std::string> chunk_sizes;
  // A body announced beyond 64 MiB is not read (`body` stays empty).
  bool body_unread = false;
  // When it was kept, by the server's request clock (update_server::stamp_requests); 0 without one.
  std::int64_t arrived = 0;

  // The first header of that name (without regard to case); empty when there is none.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

struct expectation {
  std::string method = "GET";
  std::string path;
  header_list required;              // a header and its value; an empty value only asks for the header
  std::vector<std::string> absent;   // headers that must not be there
  int times = 1;                     // exactly this many requests; -1: any number
  bool below = false;                // `path` is a prefix: any target (query included) that starts with it
};

struct answer {
  enum class range_mode { honour, ignore, refuse };

  int status = 200;
  header_list headers;
  std::string body;
  std::filesystem::path file;   // the body, when set: its size taken when the request comes, read as it goes out
  long long close_after = -1;   // close the connection after this many body bytes
  long long corrupt_at = -1;    // the body byte at this offset is flipped
  std::size_t bytes_per_second = 0;  // 0: no limit
  int stall_ms = 0;             // real milliseconds before the body
  range_mode range = range_mode::honour;
  int stall_head_ms = 0;          // real milliseconds before the answer's head
  bool raw = false;               // `body` goes out alone, without status line or headers, then the close
  bool close_unanswered = false;  // the connection closes after the request head, with no answer
  // A hostile body: after its bytes come filler bytes ('x') up to this many in all, announced as the length;
  // the sending ends when the client leaves. 0: none.
  unsigned long long filler_to = 0;
  bool no_length = false;         // no Content-Length: the body ends when the connection closes
  bool held = false;              // the answer's head waits for release_held() (or the stop)
};

// A file name below "~o_o~/<channel>/" ("~o_o~/beta/x.vpx") without that prefix ("x.vpx"); any other name
// as it is. Every update channel of a served folder is the folder's own tree.
std::string below_channel(const std::string& name);

class update_server {
 public:
  // Plain HTTP; with an identity, HTTPS with that certificate (see test_certificates.h). On 127.0.0.1 at
  // `port` (0: a port the kernel chooses), e.g. the port of a server that stopped, to stand for it again.
  explicit update_server(std::uint16_t port = 0);
  explicit update_server(const tls_identity& identity, std::uint16_t port = 0);
  ~update_server();
  update_server(const update_server&) = delete;
  update_server& operator=(const update_server&) = delete;

  std::uint16_t port() const { return port_; }
  // 0 when ::1 could not be bound.
  std::uint16_t port6() const { return port6_; }
  // Also acts as an HTTP proxy: absolute-form requests are answered from the declared requests by their path,
  // and CONNECT opens a tunnel to the named loopback endpoint. With a user, every proxy request must carry
  // "Proxy-Authorization: Basic" with these credentials, else it gets 407. Without this call a proxy request
  // is a failure.
  void act_as_proxy(const std::string& user = {}, const std::string& password = {});
  // As act_as_proxy, with NTLM in place of Basic: a connection is admitted once its client has answered the
  // challenge (Type 2) with an NTLMv2 authentication (Type 3) of this user, without a domain, and password.
  void act_as_ntlm_proxy(const std::string& user, const std::string& password);
  // A CONNECT to `authority` ("192.0.2.10:443") is tunnelled to the loopback `endpoint` ("127.0.0.1:8443"), as
  // the machine's address map sends its programs' own connections; a CONNECT to any other destination that is
  // not a loopback address gets 502, so that nothing leaves the host.
  void map_tunnel(const std::string& authority, const std::string& endpoint);
  // The authorities of the CONNECT requests tunnelled so far, in order.
  std::vector<std::string> tunnels() const;

  // Also acts as a SOCKS4 front (plain servers): a connection that opens with a SOCKS4 CONNECT request to a
  // 127.0.0.1 endpoint is granted and relayed there; others are refused. Counted by socks_connections.
  void act_as_socks4() { socks4_ = true; }
  // Also acts as a SOCKS4a and SOCKS5 front (plain servers, no authentication): a CONNECT to a host name is
  // resolved in `zone` (which must outlive the server) and relayed to its loopback address; an address is
  // relayed when it is 127.0.0.1 or ::1. Each name the front resolved is listed by socks_names.
  void act_as_socks_front(dns_responder& zone);
  std::vector<std::string> socks_names() const;
  std::size_t socks_connections() const { return socks_connections_; }
  // Answers DNS over HTTPS on "/dns-query" (RFC 8484: GET with "dns=" and POST of application/dns-message)
  // from `zone`, which must outlive the server. The requests are kept like any other.
  void serve_dns_over_https(dns_responder& zone);

  // HTTPS servers: a client that offers "h2" in its ALPN list is spoken to in HTTP/2 (request version
  // "HTTP/2"); answers keep their status, headers and body, without faults or ranges.
  void offer_http2() { http2_ = true; }

  // From now on every TLS handshake is cut off after the client's first bytes.
  void abort_handshakes(bool abort) { abort_handshakes_ = abort; }
  bool uses_tls() const { return tls_ != nullptr; }

  // "http://127.0.0.1:<port><path>" (path starts with "/"; "https" with TLS).
  std::string url(const std::string& path) const;
  std::string url6(const std::string& path) const;

  void expect(const expectation& e, const answer& a);
  // As expect, the requests answered from `answers` in turn, the last one repeating (attempts 0 and 1 failing,
  // attempt 2 succeeding). `answers` must not be empty.
  void expect_in_turn(const expectation& e, std::vector<answer> answers);
  // GET of any file below `folder` under `prefix` ("/repo/"), any number of times; other answers as `model`.
  // A name below an update channel ("/repo/~o_o~/stable/x") is the folder's file of the name without it.
  void serve_folder(const std::string& prefix, const std::filesystem::path& folder, const answer& model = {});
  // Any request of any method whose path starts with `prefix`, any number of times: `status` with `body`.
  void collect(const std::string& prefix, int status = 200, std::string body = {});

  // Every request kept from now on is stamped with `clock` (e.g. the machine's time); call before requests come.
  void stamp_requests(std::function<std::int64_t()> clock);
  // Lets every held answer go, those still to come as well.
  void release_held();

  std::vector<http_request> requests() const;
  // Undeclared requests and, after stop, declared ones that did not come as often as declared.
  std::vector<std::string> failures() const;
  // Waits until `count` requests arrived; false after `real_ms`.
  bool wait_for_requests(std::size_t count, int real_ms = 30000) const;
  // Stops listening, ends the connections and checks the declared counts. The destructor stops too.
  void stop();

  // A loopback port where nothing listens: connections to it are refused.
  static std::uint16_t refusing_port();

  // One served connection (update_server_connection.h).
  struct connection;

 private:
  struct rule {
    expectation e;
    answer a;
    std::vector<answer> turns;  // when not empty, the answers in turn (the last repeating) in place of `a`
    int seen = 0;
    bool folder = false;
    std::filesystem::path root;
    bool collect = false;
  };
  void accept_loop();
  void serve(int socket, bool over_ipv6);
  bool answer_request(connection& c, const http_request& request);
  // The declared answer of a request (500 for one not declared, which is also a failure).
  answer pick_answer(const http_request& request);
  // One HTTP/2 connection, served until the client leaves (update_server_http2.cpp).
  void serve_http2(connection& c, bool over_ipv6);
  void keep_request(const http_request& request);
  static int select_protocol(SSL* ssl, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
                             unsigned int in_length, void* self);
  // False when the request was answered here (refused or tunnelled) and the connection is done with.
  bool proxy_admits(connection& c, const http_request& request, bool* keep_open);
  void tunnel(connection& c, const std::string& authority);
  // A connection to a numeric loopback endpoint, or -1.
  static int connect_to(const std::string& host, const std::string& port);
  static void relay(connection& c, int target);
  // True when the connection was a SOCKS4, SOCKS4a or SOCKS5 one (served here).
  bool serve_socks4(connection& c);
  bool serve_socks5(connection& c);
  // The loopback address a SOCKS target names ("" when refused); a host name goes through the front's zone.
  std::string socks_target(const std::string& host);
  // Relays a granted SOCKS connection to host:port, counting it; -1 when nothing answers there.
  int socks_connect(const std::string& address, std::uint16_t port);
  bool answer_dns_query(connection& c, const http_request& request);

  int listen4_ = -1;
  int listen6_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::uint16_t port6_ = 0;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<rule> rules_;
  std::vector<http_request> requests_;
  std::vector<std::string> failures_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> abort_handshakes_{false};
  std::atomic<bool> http2_{false};
  bool proxy_ = false;
  bool released_ = false;
  std::function<std::int64_t()> clock_;
  std::atomic<bool> socks4_{false};
  std::atomic<std::size_t> socks_connections_{0};
  dns_responder* socks_zone_ = nullptr;
  std::vector<std::string> socks_names_;
  dns_responder* doh_zone_ = nullptr;
  std::map<std::string, std::string> tunnel_map_;
  std::vector<std::string> tunnels_;
  std::string proxy_authorization_;  // the expected header value, empty for none
  std::string ntlm_user_;            // empty: no NTLM
  std::string ntlm_password_;
  void* tls_ = nullptr;  // the SSL_CTX of an HTTPS server
};

}  // namespace plx::testing::net
