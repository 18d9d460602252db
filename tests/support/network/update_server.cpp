// The strict local update server of the tests (see update_server.h).
#include "tests/support/network/update_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "tests/support/network/answer_body.h"
#include "tests/support/network/loopback_port.h"
#include "tests/support/network/ntlm_check.h"
#include "tests/support/network/update_server_connection.h"

namespace plx::testing::net {

namespace {

bool same_text(const std::string& a, const std::string& b) {
  // Sizes are compared first, since std::equal reads as many characters from `b` as `a` has. The
  // casts keep tolower defined for characters above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  // "\r" is stripped at the end because getline splits at "\n" and leaves it there.
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Listens on the loopback address of `family` at *port (0: one the kernel chooses), which it sets.
int listen_on(int family, std::uint16_t* port) {
  const int s = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Lets a fixed port be bound again while connections of an earlier server on it are still in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage address{};
  socklen_t length;
  if (family == AF_INET6) {
    ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(*port);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(*port);
    length = sizeof *a;
  }
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 64) != 0) {
    ::close(s);
    return -1;
  }
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return s;
}

// One request from the connection's buffer; false when the peer closed or sent no request.
template <typename Connection>
bool read_request(Connection& c, std::string& buffer, http_request* out) {
  // `buffer` belongs to the connection, not to this call. A read may bring in more than one
  // request, and whatever follows the current one stays there for the next call.
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    char chunk[16384];
    const long long got = c.receive(chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  std::istringstream head(buffer.substr(0, end));
  std::string line;
  std::getline(head, line);
  std::istringstream first(trim(line));
  first >> out->method >> out->target >> out->version;
  while (std::getline(head, line)) {
    const auto colon = line.find(':');
    // A line without a colon is skipped rather than treated as an error.
    if (colon == std::string::npos) continue;
    out->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  buffer.erase(0, end + 4);
  auto fill_to = [&](std::size_t size) {
    while (buffer.size() < size) {
      char chunk[16384];
      const long long got = c.receive(chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  };
  // Chunked coding is checked first, so a Content-Length sent beside it has no effect.
  if (same_text(out->header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      std::size_t line_end;
      while ((line_end = buffer.find("\r\n")) == std::string::npos) {
        // Asking for one byte more than is held forces at least one read, which may bring up to
        // 16384 bytes.
        if (!fill_to(buffer.size() + 1)) return false;
      }
      const std::string size_line = buffer.substr(0, line_end);
      buffer.erase(0, line_end + 2);
      // The size line is kept as it came, any extension included, so a test can examine how the
      // client cut its chunks. "5", "hello", "0" gives the body "hello" and the sizes "5" and "0".
      out->chunk_sizes.push_back(size_line);
      // Hexadecimal; stoul stops at the first character that is no digit, so "1a;x" reads as 26.
      const std::size_t size = std::stoul(size_line, nullptr, 16);
      // The extra two bytes are the line break after the data. For the last chunk, of size 0, they
      // are the blank line that ends the body.
      if (!fill_to(size + 2)) return false;
      out->body += buffer.substr(0, size);
      buffer.erase(0, size + 2);
      if (size == 0) return true;
    }
  }
  const std::string length_text = out->header("Content-Length");
  const std::size_t length = length_text.empty() ? 0 : std::stoull(length_text);
  // Above 64 MiB (67108864 bytes) the body is left on the wire. The request is still recorded, but
  // answer_request then ends the connection, because the unread bytes would otherwise be parsed as
  // the next request.
  if (length > (64u << 20)) {
    out->body_unread = true;
    return true;
  }
  while (buffer.size() < length) {
    char chunk[16384];
    const long long got = c.receive(chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
  out->body = buffer.substr(0, length);
  buffer.erase(0, length);
  return true;
}

std::string path_of(const std::string& target) {
  // An absolute-form target names the path after its authority.
  const auto scheme = target.find("://");
  if (scheme == std::string::npos) return target;
  const auto slash = target.find('/', scheme + 3);
  return slash == std::string::npos ? "/" : target.substr(slash);
}

}  // namespace

// Removes the channel prefix: "~o_o~/beta/x/y.bin" becomes "x/y.bin". A name with no channel, an
// empty channel ("~o_o~//x") or nothing after it ("~o_o~/beta") comes back unchanged.
std::string below_channel(const std::string& name) {
  static const std::string k_channels = "~o_o~/";
  if (name.rfind(k_channels, 0) != 0) return name;
  const std::size_t end = name.find('/', k_channels.size());
  if (end == std::string::npos || end == k_channels.size()) return name;
  return name.substr(end + 1);
}

namespace {

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    // Clients act on the number, so a status without an entry still makes a well-formed status
    // line.
    default: return "Status";
  }
}

}  // namespace

// Gives the first match when a header is repeated. An absent header and an empty one both give "",
// which is why has_header exists.
std::string http_request::header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (same_text(n, name)) return v;
  }
  return {};
}

bool http_request::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_text(h.first, name); });
}

// The delegated constructor has already started the accepting thread. Because it completed, a
// throw from this body runs the destructor, which stops that thread; tls_ is still null then, so
// the context has to be freed here.
update_server::update_server(const tls_identity& identity, std::uint16_t port) : update_server(port) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert_bio = BIO_new_mem_buf(identity.certificate_pem.data(), static_cast<int>(identity.certificate_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  // The certificate goes in first, so that loading the key also checks that the two belong
  // together. The context takes its own references, which is why everything read above can be
  // freed whatever the result.
  const bool ready = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!ready) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("update_server: unusable TLS identity");
  }
  SSL_CTX_set_alpn_select_cb(ctx, &update_server::select_protocol, this);
  // No TLS 1.3 session tickets: a ticket that reaches libcurl while it shuts a connection down is kept by
  // no session cache and leaks, which the tests' leak check then reports against the client.
  SSL_CTX_set_num_tickets(ctx, 0);
  tls_ = ctx;
}

int update_server::select_protocol(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
                                   unsigned int in_length, void* self) {
  // The client's list: length-prefixed names. "h2" only when offered by the test.
  const bool h2 = static_cast<update_server*>(self)->http2_;
  // The order of this list is the server's preference; the client's own order does not matter.
  for (const char* wanted : {"h2", "http/1.1"}) {
    if (!h2 && std::strcmp(wanted, "h2") == 0) continue;
    // Each entry is a length byte and that many characters. For 02 "h2" 08 "http/1.1", `at` goes
    // from 0 to 3 and then to 12, the end. The bounds test comes before memcmp so that a length
    // running past the list is not followed.
    for (unsigned int at = 0; at < in_length; at += 1u + in[at]) {
      if (in[at] == std::strlen(wanted) && at + 1u + in[at] <= in_length && std::memcmp(in + at + 1, wanted, in[at]) == 0) {
        *out = in + at + 1;
        *out_length = in[at];
        return SSL_TLSEXT_ERR_OK;
      }
    }
  }
  // No common protocol is no error: the handshake goes on without one, and serve() then speaks
  // HTTP/1.1.
  return SSL_TLSEXT_ERR_NOACK;
}

update_server::update_server(std::uint16_t port) {
  // TLS writes go through write(), which raises SIGPIPE when a client has gone: the test process ignores it.
  ::signal(SIGPIPE, SIG_IGN);
  port_ = port;
  // port_ goes in as the wanted port and comes back as the bound one, so url() is right for port 0
  // as well.
  listen4_ = listen_on(AF_INET, &port_);
  if (listen4_ < 0 || ::pipe(wake_) != 0) throw std::runtime_error("update_server: cannot listen on 127.0.0.1");
  listen6_ = listen_on(AF_INET6, &port6_);
  // A host without IPv6 is accepted: port6_ is 0 and accept_loop watches one listener fewer.
  if (listen6_ < 0) port6_ = 0;
  // Started after the listeners and the pipe exist, since accept_loop reads their descriptors
  // without the lock.
  acceptor_ = std::thread([this] { accept_loop(); });
}

update_server::~update_server() {
  // Joins the threads that use tls_ before the context is freed.
  stop();
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string update_server::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string update_server::url6(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://[::1]:" + std::to_string(port6_) + path;
}

void update_server::expect(const expectation& e, const answer& a) {
  std::lock_guard guard(lock_);
  // Rules are tried in the order they were added. Once one has been used `times` times it is
  // passed over, so a second rule for the same path can answer the later requests.
  rules_.push_back({e, a, {}, 0, false, {}});
}

void update_server::expect_in_turn(const expectation& e, std::vector<answer> answers) {
  if (answers.empty()) throw std::invalid_argument("expect_in_turn needs at least one answer");
  std::lock_guard guard(lock_);
  // A braced list is evaluated left to right, so front() is read before the vector is moved from.
  rules_.push_back({e, answers.front(), std::move(answers), 0, false, {}});
}

void update_server::collect(const std::string& prefix, int status, std::string body) {
  expectation e;
  e.path = prefix;
  // -1 means no limit, and stop() then checks no count.
  e.times = -1;
  answer a;
  a.status = status;
  a.body = std::move(body);
  std::lock_guard guard(lock_);
  // The last flag makes the rule accept any method and any path that begins with the prefix.
  rules_.push_back({e, a, {}, 0, false, {}, true});
}

void update_server::serve_folder(const std::string& prefix, const std::filesystem::path& folder, const answer& model) {
  expectation e;
  // The prefix should end in "/": the rest of the path is appended to the folder, and a rest
  // beginning with "/" would be absolute and replace it.
  e.path = prefix;
  e.times = -1;
  std::lock_guard guard(lock_);
  rules_.push_back({e, model, {}, 0, true, folder});
}

std::vector<http_request> update_server::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

std::vector<std::string> update_server::failures() const {
  std::lock_guard guard(lock_);
  return failures_;
}

bool update_server::wait_for_requests(std::size_t count, int real_ms) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(real_ms), [&] { return requests_.size() >= count; });
}

void update_server::stop() {
  // The first call does the work and later ones return at once, so a test may call stop() before
  // the destructor does.
  if (stopped_.exchange(true)) return;
  {
    // stopped_ was set without the lock. Taking it here means a thread that has just found its
    // wait condition false is already waiting and gets the notification.
    std::lock_guard guard(lock_);
    changed_.notify_all();
  }
  (void)!::write(wake_[1], "", 1);
  // The byte in the pipe ends accept_loop. After this join nothing adds to workers_, so the loop
  // below may walk it without the lock.
  acceptor_.join();
  {
    std::lock_guard guard(lock_);
    // Wakes workers blocked on their client. The descriptors are not closed here, because serve()
    // closes its own.
    for (int c : connections_) ::shutdown(c, SHUT_RDWR);
  }
  // Joined with the lock released: serve() needs it to take its socket off the list.
  for (auto& w : workers_) w.join();
  ::close(listen4_);
  if (listen6_ >= 0) ::close(listen6_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  std::lock_guard guard(lock_);
  // Counts are compared after the last worker has ended, so failures() reports missing requests
  // just after stop(). Three expected and two received gives "came 2 times, not 3".
  for (const rule& r : rules_) {
    if (r.e.times >= 0 && r.seen != r.e.times) {
      failures_.push_back(r.e.method + " " + r.e.path + " came " + std::to_string(r.seen) + " times, not " +
                          std::to_string(r.e.times));
    }
  }
}

void update_server::act_as_proxy(const std::string& user, const std::string& password) {
  std::lock_guard guard(lock_);
  proxy_ = true;
  proxy_authorization_.clear();
  // An empty user leaves proxy_authorization_ empty, which proxy_admits takes as "no Basic
  // credentials needed".
  if (user.empty()) return;
  const std::string credentials = user + ":" + password;
  // Base64 turns each started group of three bytes into four characters, and EVP_EncodeBlock adds
  // a NUL. "user:pass" has 9 bytes, so 12 + 1 are reserved and the resize below removes the NUL.
  std::string encoded(4 * ((credentials.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(credentials.data()),
                                     static_cast<int>(credentials.size()));
  encoded.resize(static_cast<std::size_t>(length));
  proxy_authorization_ = "Basic " + encoded;
}

void update_server::act_as_ntlm_proxy(const std::string& user, const std::string& password) {
  // Called before the guard is taken, because it locks lock_ itself.
  act_as_proxy();
  std::lock_guard guard(lock_);
  ntlm_user_ = user;
  ntlm_password_ = password;
}

// True means the request is to be answered by this server. False means a reply has already been
// sent or attempted, and *keep_open says whether another request may follow on the connection.
bool update_server::proxy_admits(connection& c, const http_request& request, bool* keep_open) {
  const bool connect = request.method == "CONNECT";
  const bool absolute = request.target.find("://") != std::string::npos;
  // A plain path such as "/file" is no proxy request and passes without credentials, even on a
  // server acting as a proxy.
  if (!connect && !absolute) return true;
  std::string expected, ntlm_user, ntlm_password;
  {
    std::lock_guard guard(lock_);
    if (!proxy_) {
      failures_.push_back("unexpected proxy request " + request.method + " " + request.target);
      *keep_open = false;
      const std::string refused = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
      c.send(refused.data(), refused.size());
      return false;
    }
    // The settings are copied out so that the lock is not held while sending or tunnelling.
    expected = proxy_authorization_;
    ntlm_user = ntlm_user_;
    ntlm_password = ntlm_password_;
  }
  if (!ntlm_user.empty() && !c.ntlm_admitted) {
    // NTLM authenticates the connection: Type 1 gets the challenge, a Type 3 that proves the password admits.
    const std::string message = ntlm::message_of(request.header("Proxy-Authorization"));
    const int type = ntlm::message_type(message);
    // A Type 3 message counts only if this connection was sent a challenge; ntlm_admitted then
    // spares later requests the exchange.
    c.ntlm_admitted = type == 3 && c.challenged && ntlm::authenticates(message, c.challenge, ntlm_user, ntlm_password);
    if (!c.ntlm_admitted) {
      // A fresh random challenge is made for each Type 1. Any other message clears `challenged`,
      // so after a failed Type 3 the client has to begin again.
      c.challenged = type == 1 && RAND_bytes(c.challenge.data(), static_cast<int>(c.challenge.size())) == 1;
      const std::string offer = c.challenged ? ntlm::challenge_header(c.challenge) : "NTLM";
      const std::string refused = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + offer +
                                  "\r\nContent-Length: 0\r\n\r\n";
      *keep_open = c.send(refused.data(), refused.size());
      return false;
    }
  }
  if (!expected.empty() && request.header("Proxy-Authorization") != expected) {
    const std::string refused = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                "Proxy-Authenticate: Basic realm=\"dorad test proxy\"\r\nContent-Length: 0\r\n\r\n";
    *keep_open = c.send(refused.data(), refused.size());
    return false;
  }
  // An absolute-form request is not forwarded: the server answers it from its own rules, with
  // path_of dropping the authority.
  if (!connect) return true;
  // Returns when the tunnel is over. The connection has carried foreign bytes by then, so it
  // cannot go back to HTTP requests.
  tunnel(c, request.target);
  *keep_open = false;
  return false;
}

int update_server::connect_to(const std::string& host, const std::string& port) {
  addrinfo hints{};
  // Numeric addresses and ports alone are accepted, so no name lookup can leave the machine; a
  // name gives -1. The caller closes the descriptor returned.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int target = -1;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
    target = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (target >= 0 && ::connect(target, found->ai_addr, found->ai_addrlen) != 0) {
      ::close(target);
      target = -1;
    }
    freeaddrinfo(found);
  }
  return target;
}

void update_server::relay(connection& c, int target) {
  for (;;) {
    char bytes[65536];
    // TLS may hold decrypted bytes that poll cannot see (an HTTPS proxy's tunnel).
    const bool pending = c.ssl && SSL_pending(c.ssl) > 0;
    pollfd fds[2] = {{c.socket, POLLIN, 0}, {target, POLLIN, 0}};
    // With decrypted bytes waiting, poll is skipped, since it could block although there is data
    // to pass on. `revents` then stays 0, and the target is looked at in a later round.
    if (!pending && ::poll(fds, 2, -1) <= 0) break;
    // Any event counts, hang-up included: the read then returns 0 or less and the relay ends. One
    // side closing ends both directions.
    if (pending || fds[0].revents) {
      const long long got = c.receive(bytes, sizeof bytes);
      if (got <= 0 || ::send(target, bytes, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
    }
    if (!pending && fds[1].revents) {
      const ssize_t got = ::recv(target, bytes, sizeof bytes, 0);
      if (got <= 0 || !c.send(bytes, static_cast<std::size_t>(got))) break;
    }
  }
}

void update_server::map_tunnel(const std::string& authority, const std::string& endpoint) {
  std::lock_guard guard(lock_);
  // The key is the whole text of the CONNECT line, port included, such as "host.test:443".
  tunnel_map_[authority] = endpoint;
}

std::vector<std::string> update_server::tunnels() const {
  std::lock_guard guard(lock_);
  return tunnels_;
}

void update_server::tunnel(connection& c, const std::string& authority) {
  std::string destination = authority;
  {
    std::lock_guard guard(lock_);
    if (const auto mapped = tunnel_map_.find(authority); mapped != tunnel_map_.end()) destination = mapped->second;
  }
  // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8443"
  // gives the host "::1" and the port "8443". Without any colon the whole text is the host and the
  // port is 443.
  const auto colon = destination.rfind(':');
  std::string host = destination.substr(0, colon);
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  const std::string port = colon == std::string::npos ? "443" : destination.substr(colon + 1);
  // Connections go to loopback addresses and nowhere else. A name, "localhost" included, gets 502
  // unless map_tunnel gives it a numeric endpoint.
  const bool loopback = host == "::1" || host.rfind("127.", 0) == 0;
  const int target = loopback ? connect_to(host, port) : -1;
  if (target < 0) {
    const std::string failed = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    c.send(failed.data(), failed.size());
    return;
  }
  {
    std::lock_guard guard(lock_);
    // Records the authority the client asked for, not the mapped one, and does so before the 200
    // is sent, so a client that has its tunnel finds it listed.
    tunnels_.push_back(authority);
  }
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  if (c.send(established.data(), established.size())) relay(c, target);
  ::close(target);
}

void update_server::act_as_socks_front(dns_responder& zone) {
  std::lock_guard guard(lock_);
  // Just the address is kept, so the responder has to outlive its use by this server.
  socks_zone_ = &zone;
}

std::vector<std::string> update_server::socks_names() const {
  std::lock_guard guard(lock_);
  return socks_names_;
}

std::string update_server::socks_target(const std::string& host) {
  // Loopback literals need no zone and are not listed in socks_names_, which therefore holds what
  // the client left for the proxy to resolve.
  if (host == "127.0.0.1" || host == "::1") return host;
  std::lock_guard guard(lock_);
  if (!socks_zone_) return {};
  socks_names_.push_back(host);
  // A name is accepted if the zone gives it 127.0.0.1. Any other outcome returns "", which
  // socks_connect turns into a refusal.
  for (const auto& a : socks_zone_->addresses_of(host)) {
    if (a == "127.0.0.1") return a;
  }
  return {};
}

int update_server::socks_connect(const std::string& address, std::uint16_t port) {
  // An empty address skips the connection attempt but still reaches the branch that records a
  // failure.
  const int target = address.empty() ? -1 : connect_to(address, std::to_string(port));
  if (target < 0) {
    std::lock_guard guard(lock_);
    failures_.push_back("SOCKS request refused (" + address + " port " + std::to_string(port) + ")");
  } else {
    ++socks_connections_;
  }
  return target;
}

namespace {

bool receive_exactly(int socket, unsigned char* to, std::size_t size) {
  for (std::size_t have = 0; have < size;) {
    // recv may return fewer bytes than asked for, so the loop goes on until `size` have come.
    const ssize_t got = ::recv(socket, to + have, size - have, 0);
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

// A text ended by NUL, at most 255 bytes.
bool receive_text(int socket, std::string* text) {
  for (char ch = 1;;) {
    // Read one byte at a time, so that whatever follows the NUL stays in the socket for the next
    // field or the relay.
    if (::recv(socket, &ch, 1, 0) != 1 || text->size() > 255) return false;
    if (ch == 0) return true;
    text->push_back(ch);
  }
}

}  // namespace

// False means no SOCKS connection, with nothing consumed, so serve() can go on to read HTTP. True
// means the connection is finished, even when the request was malformed or refused.
bool update_server::serve_socks4(connection& c) {
  unsigned char first = 0;
  const bool front = socks4_ || socks_zone_ != nullptr;
  // MSG_PEEK leaves the byte in the socket. An HTTP method starts with a letter, so a first byte
  // of 4 or 5 tells the protocols apart.
  if (!front || ::recv(c.socket, &first, 1, MSG_PEEK) != 1) return false;
  if (first == 5) return socks_zone_ ? serve_socks5(c) : false;
  if (first != 4) return false;
  // VN 4, CD 1 (connect), port, IPv4 address, then a user id ended by NUL; 0.0.0.x (x != 0) is SOCKS4a, whose
  // host name follows the user id.
  unsigned char request[8];
  std::string user, host;
  if (!receive_exactly(c.socket, request, sizeof request) || !receive_text(c.socket, &user)) return true;
  const bool named = request[4] == 0 && request[5] == 0 && request[6] == 0 && request[7] != 0;
  // A host name needs a zone to resolve it; without one the connection ends unanswered.
  if (named && (!socks_zone_ || !receive_text(c.socket, &host))) return true;
  if (!named) {
    host = std::to_string(request[4]) + "." + std::to_string(request[5]) + "." + std::to_string(request[6]) + "." +
           std::to_string(request[7]);
  }
  // High byte first: 0x1F 0x90 is port 8080.
  const std::uint16_t port = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
  const int target = request[1] == 1 ? socks_connect(socks_target(host), port) : -1;
  // 0x5A grants the request and 0x5B rejects it; the remaining bytes are left at zero.
  const unsigned char reply[8] = {0, static_cast<unsigned char>(target >= 0 ? 0x5A : 0x5B), 0, 0, 0, 0, 0, 0};
  c.send(reinterpret_cast<const char*>(reply), sizeof reply);
  if (target < 0) return true;
  relay(c, target);
  ::close(target);
  return true;
}

bool update_server::serve_socks5(connection& c) {
  // Greeting: VER 5, NMETHODS, METHODS; "no authentication" (0) must be among them.
  unsigned char greeting[2];
  if (!receive_exactly(c.socket, greeting, 2)) return true;
  // The client says how many methods it offers, from 0 to 255. With none the list is empty, and
  // 0xFF is sent below.
  std::vector<unsigned char> methods(greeting[1]);
  if (!methods.empty() && !receive_exactly(c.socket, methods.data(), methods.size())) return true;
  const bool open = std::find(methods.begin(), methods.end(), 0) != methods.end();
  // 0xFF tells the client that none of its methods is accepted, after which the connection ends.
  const unsigned char choice[2] = {5, static_cast<unsigned char>(open ? 0 : 0xFF)};
  if (!c.send(reinterpret_cast<const char*>(choice), 2) || !open) return true;
  // Request: VER 5, CMD 1 (connect), RSV, ATYP (1 IPv4, 3 name, 4 IPv6), address, port.
  unsigned char head[4];
  if (!receive_exactly(c.socket, head, 4)) return true;
  std::string host;
  if (head[3] == 1 || head[3] == 4) {
    unsigned char bytes[16];
    const int family = head[3] == 1 ? AF_INET : AF_INET6;
    if (!receive_exactly(c.socket, bytes, head[3] == 1 ? 4 : 16)) return true;
    char text[INET6_ADDRSTRLEN] = {};
    // Turned into text because socks_target and connect_to take addresses that way; IPv6 loopback
    // becomes "::1".
    inet_ntop(family, bytes, text, sizeof text);
    host = text;
  } else if (head[3] == 3) {
    unsigned char length = 0;
    if (!receive_exactly(c.socket, &length, 1)) return true;
    // The name is preceded by its length in one byte and has no NUL, so it can be read straight
    // into the string.
    host.resize(length);
    if (!receive_exactly(c.socket, reinterpret_cast<unsigned char*>(host.data()), length)) return true;
  } else {
    return true;
  }
  unsigned char port_bytes[2];
  if (!receive_exactly(c.socket, port_bytes, 2)) return true;
  const std::uint16_t port = static_cast<std::uint16_t>(port_bytes[0] << 8 | port_bytes[1]);
  const int target = head[1] == 1 ? socks_connect(socks_target(host), port) : -1;
  const unsigned char reply[10] = {5, static_cast<unsigned char>(target >= 0 ? 0 : 4), 0, 1, 127, 0, 0, 1, 0, 0};
  c.send(reinterpret_cast<const char*>(reply), sizeof reply);
  if (target < 0) return true;
  relay(c, target);
  ::close(target);
  return true;
}

void update_server::serve_dns_over_https(dns_responder& zone) {
  std::lock_guard guard(lock_);
  doh_zone_ = &zone;
}

// False when the request is no DNS query of this server (or none is served).
bool update_server::answer_dns_query(connection& c, const http_request& request) {
  dns_responder* zone = nullptr;
  {
    std::lock_guard guard(lock_);
    // Copied under the lock and used after it is released, so a slow answer does not hold up other
    // connections.
    zone = doh_zone_;
  }
  const std::string path = path_of(request.target);
  if (!zone || path.rfind("/dns-query", 0) != 0) return false;
  std::string query;
  if (request.method == "POST") {
    query = request.body;
  } else {
    const auto at = path.find("dns=");
    // Without a "&" the length computed from npos is still huge, and substr cuts it at the end of
    // the text.
    std::string text = at == std::string::npos ? "" : path.substr(at + 4, path.find('&', at) - at - 4);
    // A GET carries base64url without padding. The two differing characters are mapped back and
    // "=" is added, because EVP_DecodeBlock takes whole groups of four.
    for (char& ch : text) ch = ch == '-' ? '+' : ch == '_' ? '/' : ch;
    while (text.size() % 4) text += '=';
    std::string bytes(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes, so they are taken off again: "AAE" is padded
    // to "AAE=", decodes to 3 bytes and keeps 2.
    if (n > 0) query = bytes.substr(0, static_cast<std::size_t>(n) - (text.size() - text.find_last_not_of('=') - 1));
  }
  const auto answer = zone->answer(std::vector<std::uint8_t>(query.begin(), query.end()));
  const std::string head = answer.empty()
                               ? std::string("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
                               : "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\nContent-Length: " +
                                     std::to_string(answer.size()) + "\r\n\r\n";
  c.send(head.data(), head.size());
  if (!answer.empty()) c.send(reinterpret_cast<const char*>(answer.data()), answer.size());
  return true;
}

std::uint16_t update_server::refusing_port() {
  // Bound but never listening: the kernel refuses connections to it while the socket is held, so it is kept.
  static const std::uint16_t port = [] {
    std::uint16_t p = 0;
    bind_loopback_port(&p);
    return p;
  }();
  return port;
}

void update_server::accept_loop() {
  for (;;) {
    // When listen6_ is -1 just two entries are polled. The third keeps revents 0, so the loop
    // below can visit it without a special case.
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listen4_, POLLIN, 0}, {listen6_, POLLIN, 0}};
    ::poll(fds, listen6_ >= 0 ? 3 : 2, -1);
    if (fds[0].revents) return;
    for (int i = 1; i < 3; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      const int on = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::lock_guard guard(lock_);
      // Listed before the worker starts, so stop() can reach the socket and serve() finds it when
      // removing it.
      connections_.push_back(c);
      workers_.emplace_back([this, c, i] { serve(c, i == 2); });
    }
  }
}

void update_server::serve(int socket, bool over_ipv6) {
  connection c{socket};
  bool usable = true;
  if (tls_) {
    // Reads the client's first bytes and then closes, so the client sees the connection end in the
    // middle of its handshake.
    if (abort_handshakes_) {
      char hello[512];
      ::recv(socket, hello, sizeof hello, 0);
      usable = false;
    } else {
      c.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
      SSL_set_fd(c.ssl, socket);
      usable = SSL_accept(c.ssl) == 1;
      const unsigned char* protocol = nullptr;
      unsigned int length = 0;
      if (usable) SSL_get0_alpn_selected(c.ssl, &protocol, &length);
      if (usable && length == 2 && std::memcmp(protocol, "h2", 2) == 0) {
        serve_http2(c, over_ipv6);
        // serve_http2 has dealt with the whole connection; this skips the HTTP/1.1 loop but not
        // the cleanup.
        usable = false;
      }
    }
  }
  // Has to come before the first HTTP read, as it decides by peeking at the first byte. A TLS
  // server takes no SOCKS requests.
  if (!tls_ && serve_socks4(c)) usable = false;
  std::string buffer;
  while (usable) {
    http_request request;
    request.over_ipv6 = over_ipv6;
    if (!read_request(c, buffer, &request)) break;
    // Recorded before any answer is chosen, so wait_for_requests also sees requests that are
    // stalled, held or refused.
    keep_request(request);
    bool keep_open = true;
    if (!proxy_admits(c, request, &keep_open)) {
      if (keep_open) continue;
      break;
    }
    // DNS queries are taken out before the rules are consulted; otherwise each would be reported
    // as unexpected.
    if (answer_dns_query(c, request)) continue;
    if (!answer_request(c, request) || same_text(request.header("Connection"), "close")) break;
  }
  if (c.ssl) {
    SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
  }
  // Held through the close: stop() must not find a descriptor number in the list that the system
  // has already given to something else.
  std::lock_guard guard(lock_);
  connections_.erase(std::remove(connections_.begin(), connections_.end(), socket), connections_.end());
  ::close(socket);
}

void update_server::keep_request(const http_request& request) {
  std::lock_guard guard(lock_);
  requests_.push_back(request);
  // Runs under the lock, so the clock function must not call back into this server.
  if (clock_) requests_.back().arrived = clock_();
  changed_.notify_all();
}

void update_server::stamp_requests(std::function<std::int64_t()> clock) {
  std::lock_guard guard(lock_);
  clock_ = std::move(clock);
}

void update_server::release_held() {
  std::lock_guard guard(lock_);
  // Stays set, so a held answer picked later goes out without waiting.
  released_ = true;
  changed_.notify_all();
}

answer update_server::pick_answer(const http_request& request) {
  answer a;
  bool found = false;
  bool reported = false;
  std::lock_guard guard(lock_);
  const std::string path = path_of(request.target);
  for (rule& r : rules_) {
    if (!r.collect && r.e.method != request.method) continue;
    // The whole "or" chain is the condition: folder, collecting and `below` rules match by prefix,
    // the others need the exact path, query included.
    if (r.folder || r.collect || r.e.below ? path.rfind(r.e.path, 0) != 0 : path != r.e.path) continue;
    // A used-up rule is passed over instead of failing, which leaves the request to a later rule
    // or to the "unexpected" report.
    if (r.e.times >= 0 && r.seen >= r.e.times) continue;
    std::string missing;
    for (const auto& [name, value] : r.e.required) {
      // An empty value asks just for the header's presence. If several conditions fail, the last
      // one is reported.
      if (!request.has_header(name) || (!value.empty() && request.header(name) != value)) missing = name;
    }
    for (const auto& name : r.e.absent) {
      if (request.has_header(name)) missing = "no " + name;
    }
    if (!missing.empty()) {
      failures_.push_back(request.method + " " + request.target + " came without the header condition '" + missing +
                          "'");
      // A rule that fits but lacks its headers ends the search, so no later rule hides the
      // mistake. The client gets 500, and the rule's count does not rise.
      reported = true;
      break;
    }
    // The last answer repeats once the turns run out: with two answers, requests 1, 2 and 3 get
    // the first, the second and the second.
    a = r.turns.empty() ? r.a : r.turns[std::min<std::size_t>(r.seen, r.turns.size() - 1)];
    ++r.seen;
    if (r.folder) {
      const std::filesystem::path file = (r.root / below_channel(path.substr(r.e.path.size()))).lexically_normal();
      // A path containing ".." gets 404 like a file that does not exist, so the answer stays
      // within the folder. The rule still counts the request.
      if (path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) {
        a = answer{};
        a.status = 404;
      } else {
        a.file = file;
      }
    }
    found = true;
    break;
  }
  // `reported` prevents a second entry for a request already listed for its headers.
  if (!found && !reported) failures_.push_back("unexpected request " + request.method + " " + request.target);
  if (!found) {
    a = answer{};
    a.status = 500;
  }
  return a;
}

// False when the connection is to end.
bool update_server::answer_request(connection& c, const http_request& request) {
  const answer a = pick_answer(request);
  answer_body body(a.body, a.file, a.corrupt_at);
  // Checked after pick_answer, so a request dropped without a reply still counts for its rule.
  if (a.close_unanswered || request.body_unread) return false;
  if (a.stall_head_ms > 0) {
    // Ends early when the server stops.
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(a.stall_head_ms), [&] { return stopped_.load(); });
  }
  if (a.held) {
    std::unique_lock guard(lock_);
    // Has no time limit: just release_held or stop() ends it.
    changed_.wait(guard, [&] { return released_ || stopped_.load(); });
  }
  // The body is the entire response, status line included, and the connection ends after it. This
  // allows replies that are not valid HTTP.
  if (a.raw) {
    const std::string bytes = body.all();
    c.send(bytes.data(), bytes.size());
    return false;
  }
  int status = a.status;
  header_list headers = a.headers;
  const std::string range = request.header("Range");
  const std::size_t total = body.size();
  if (status == 200 && !range.empty() && a.range != answer::range_mode::ignore) {
    std::size_t from = 0;
    // For 1000 bytes, "bytes=200-299" sends 100 bytes as 206, "bytes=900-" sends the last 100, and
    // "bytes=900-5000" is cut to end at 999.
    std::size_t to = total ? total - 1 : 0;
    bool readable = range.rfind("bytes=", 0) == 0;
    if (readable) {
      const std::string spec = range.substr(6);
      const auto dash = spec.find('-');
      // A first position is required, so the suffix form "bytes=-500" counts as unreadable and
      // gets 416.
      readable = dash != std::string::npos && dash > 0;
      if (readable) {
        from = std::stoull(spec.substr(0, dash));
        if (dash + 1 < spec.size()) to = std::min<std::size_t>(to, std::stoull(spec.substr(dash + 1)));
      }
    }
    // `from >= total` also covers an empty body, for which no range can be met.
    if (a.range == answer::range_mode::refuse || !readable || from >= total) {
      status = 416;
      headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
      body.narrow(0, 0);
    } else {
      status = 206;
      headers.emplace_back("Content-Range",
                           "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(total));
      body.narrow(from, to - from + 1);
    }
  }
  const bool head_only = request.method == "HEAD";
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  bool has_length = false;
  for (const auto& [n, v] : headers) {
    head += n + ": " + v + "\r\n";
    // A Content-Length in the scripted headers replaces the computed one, so a test can announce a
    // wrong length.
    has_length = has_length || same_text(n, "Content-Length");
  }
  // The announced size may exceed the real body; the difference is sent as "x" bytes, so a large
  // download needs no large file.
  const unsigned long long filled = std::max<unsigned long long>(a.filler_to, body.length());
  if (!has_length && !a.no_length) head += "Content-Length: " + std::to_string(filled) + "\r\n";
  head += "\r\n";
  if (!c.send(head.data(), head.size())) return false;
  // The head, with its length, is the whole reply here. Body bytes would be taken for the start of
  // the next response.
  if (head_only || status == 304) return true;
  if (a.stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.stall_ms));
  unsigned long long limit = filled;
  if (a.close_after >= 0) limit = std::min<unsigned long long>(limit, static_cast<unsigned long long>(a.close_after));
  constexpr std::size_t k_chunk = 64 * 1024;
  std::string piece(k_chunk, '\0');
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long long sent = 0; sent < limit;) {
    std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(k_chunk, limit - sent));
    if (a.bytes_per_second) {
      // Sends about a tenth of a second's worth at a time: 50000 bytes per second gives pieces of
      // 5000. The minimum of 1 keeps rates below 10 moving.
      n = std::min<std::size_t>(n, std::max<std::size_t>(1, a.bytes_per_second / 10));
      // Due times are reckoned from the start, not from the previous piece, so time lost in one
      // send does not add up.
      const auto due = start + std::chrono::microseconds(static_cast<long long>(sent * 1000000.0 / a.bytes_per_second));
      std::this_thread::sleep_until(due);
    }
    if (sent < body.length()) {
      // Limited to the rest of the body, so one piece never mixes body and filler.
      n = body.read(static_cast<std::size_t>(sent), piece.data(), std::min<std::size_t>(n, body.length() - sent));
    } else {
      std::memset(piece.data(), 'x', n);
    }
    if (n == 0 || !c.send(piece.data(), n)) return false;
    sent += n;
  }
  // A body cut by close_after must not be followed by another response, and one without a length
  // is ended by the close itself.
  if (limit < filled || a.no_length) {
    ::shutdown(c.socket, SHUT_RDWR);
    return false;
  }
  return true;
}

}  // namespace plx::testing::net
