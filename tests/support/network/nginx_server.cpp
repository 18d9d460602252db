// Debian's nginx as the ordinary server of tests (see nginx_server.h).
#include "tests/support/network/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/network/loopback_port.h"
#include "tests/support/network/test_certificates.h"

extern char** environ;

namespace plx::testing::net {

namespace {

// A port the kernel had free a moment ago; nginx binds it (a lost race is retried by the caller).
std::uint16_t free_port() {
  // Stays 0 when no socket could be bound. The socket is closed at once because nginx has to bind
  // the same port itself.
  std::uint16_t port = 0;
  const int s = bind_loopback_port(&port);
  if (s >= 0) ::close(s);
  return port;
}

// Only opens a TCP connection and sends nothing, so the same probe serves the plain and the TLS
// server.
bool accepts(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The order of log_format is a contract with requests(): four plain fields, the quoted Range, then
// host and protocol. Change both together.
std::string configuration(const std::filesystem::path& folder, std::uint16_t port, const nginx_options& o) {
  const std::string d = folder.string();
  std::ostringstream c;
  // With no daemon and no master process, the spawned process is the one that serves, so its pid
  // is enough to watch and stop the server. The pid file, logs and temporary paths all lie in the
  // test's folder, which spares nginx the system directories.
  c << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d
    << "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
    << "  log_format counted '$request_method $uri $status $body_bytes_sent \"$http_range\" $host "
       "$server_protocol';\n"
    << "  access_log " << d << "/access.log counted;\n"
    << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
    << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n  scgi_temp_path " << d
    << "/scgi;\n  types { application/octet-stream bin vpx def; }\n  default_type application/octet-stream;\n"
    << "  gzip on;\n  gzip_types *;\n  gzip_min_length 1;\n"
    << "  server {\n    listen 127.0.0.1:" << port << (o.tls ? " ssl http2" : "") << ";\n    root "
    << o.root.string() << ";\n";
  // The constructor writes these two files before it starts nginx.
  if (o.tls) {
    c << "    ssl_certificate " << d << "/server.pem;\n    ssl_certificate_key " << d << "/server.key;\n"
      << "    ssl_protocols TLSv1.2 TLSv1.3;\n";
  }
  if (!o.ranges) c << "    max_ranges 0;\n";
  if (o.rate) c << "    limit_rate " << o.rate << ";\n";
  if (!o.redirect_from.empty() && !o.redirect_host.empty()) {
    c << "    location = /" << o.redirect_from << " { return 302 " << (o.tls ? "https" : "http") << "://"
      << o.redirect_host << ":" << port << "/"
      << o.redirect_to << "; }\n";
  }
  c << "  }\n}\n";
  return c.str();
}

}  // namespace

std::string nginx_server::program() {
  for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return {};
}

nginx_server::nginx_server(const nginx_options& options) {
  const std::string nginx = program();
  if (nginx.empty()) throw std::runtime_error("nginx is not installed (scripts/install-deps installs it)");
  folder_ = options.folder;
  tls_ = options.tls;
  std::error_code made;
  std::filesystem::create_directories(folder_, made);
  // nginx loads the certificate and key while starting, so they must be on disk before the first
  // attempt.
  if (tls_) {
    const tls_identity& identity = test_certificates().good;
    std::ofstream(folder_ / "server.pem") << identity.certificate_pem;
    std::ofstream(folder_ / "server.key") << identity.key_pem;
  }
  // Up to five attempts, each with a fresh port and a rewritten configuration. pid_ stays -1 until
  // a server has accepted a connection, which is also what ends the loop.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = free_port();
    const std::string conf = (folder_ / "nginx.conf").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx reads it.
    std::ofstream(conf) << configuration(folder_, port_, options);
    const std::string prefix = folder_.string() + "/";
    std::vector<std::string> args = {nginx, "-p", prefix, "-c", conf, "-e", folder_.string() + "/error.log"};
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number, and on failure there is no child to wait for.
    if (::posix_spawn(&pid, nginx.c_str(), nullptr, nullptr, argv.data(), environ) != 0) continue;
    // Real time: nginx starts at its own pace, whatever the machine's time scale.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it ended: the port was taken meanwhile
      up = accepts(port_);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (up) {
      pid_ = pid;
    } else {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // A constructor that throws runs no destructor, so cleaning up after failed attempts is the
  // loop's task.
  if (pid_ < 0) throw std::runtime_error("nginx did not start");
}

nginx_server::~nginx_server() {
  // Waiting after SIGTERM leaves no zombie and ensures the server has ended before the destructor
  // returns.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// `path` must begin with "/", as it follows the port directly.
std::string nginx_server::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Reads the whole log anew at each call. nginx logs a request when it finishes, so a transfer
// still running is not listed yet.
std::vector<nginx_request> nginx_server::requests() const {
  std::vector<nginx_request> out;
  std::ifstream in(folder_ / "access.log");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    nginx_request r;
    // The line GET /a.bin 206 100 "bytes=0-99" localhost HTTP/1.1 gives status 206 and 100 body
    // bytes here. The range may contain spaces, so it is cut out by its quotes below.
    fields >> r.method >> r.path >> r.status >> r.body_bytes;
    const auto open = line.find('"');
    const auto close = line.find('"', open + 1);
    if (open != std::string::npos && close != std::string::npos) {
      r.range = line.substr(open + 1, close - open - 1);
      // Skips the closing quote and the space after it.
      std::istringstream rest(line.substr(close + 2));
      rest >> r.host >> r.protocol;
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace plx::testing::net
