// An ordinary web server nobody here wrote, for the tests of the download road against one: Debian's nginx
// (installed by scripts/install-deps), run in the foreground on 127.0.0.1 with a configuration of its own in a
// folder the test names, serving a folder as a static tree. Options stand for the usual variations of a static
// server: HTTPS with HTTP/2 (the test authority's certificate), ranges off (`max_ranges 0`), a rate limit, gzip
// on, a redirect to another host name. Every request is counted from the access log (method, path, status, body
// bytes sent, the Range asked for, the Host, the protocol).
//
// Thread safety: one test thread starts, reads and stops a server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plx::testing::net {

struct nginx_options {
  std::filesystem::path folder;   // nginx's configuration, logs and temporary files (left behind)
  std::filesystem::path root;     // served below "/"
  bool ranges = true;             // false: "max_ranges 0", a range request gets the whole file with 200
  bool tls = false;               // HTTPS with HTTP/2 offered, on the test certificates' "good" identity
  std::size_t rate = 0;           // bytes per second of each answer, 0: no limit
  // "/<from>" answers 302 to "http://<redirect_host>:<port>/<to>" when both are set.
  std::string redirect_from;
  std::string redirect_host;
  std::string redirect_to;
};

struct nginx_request {
  std::string method;
  std::string path;
  int status = 0;
  std::uint64_t body_bytes = 0;
  std::string range;  // "-" when none was asked for
  std::string host;
  std::string protocol;  // "HTTP/1.1", "HTTP/2.0"
};

class nginx_server {
 public:
  // The path of the nginx program, empty when it is not installed.
  static std::string program();

  // Starts nginx and waits until it accepts connections; throws std::runtime_error when it does not.
  explicit nginx_server(const nginx_options& options);
  ~nginx_server();
  nginx_server(const nginx_server&) = delete;
  nginx_server& operator=(const nginx_server&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>" ("https" with TLS).
  std::string url(const std::string& path) const;
  // The requests answered so far, in order.
  std::vector<nginx_request> requests() const;

 private:
  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
  pid_t pid_ = -1;
};

}  // namespace plx::testing::net
