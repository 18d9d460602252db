// The libcurl side of one WinHTTP exchange (see winhttp_transfer.h).
#include "platform/network/detail/winhttp_transfer.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/crypto/detail/certificate_judge.h"
#include "platform/network/detail/curl_routing_detail.h"
#include "platform/network/detail/name_resolution.h"
#include "platform/base/wide.h"

namespace plx::platform::detail::winhttp {

namespace {

using clock = std::chrono::steady_clock;

constexpr DWORD k_cancelled = 12017;
constexpr DWORD k_name_not_resolved = 12007;
constexpr DWORD k_timeout = 12002;
constexpr DWORD k_internal = 12004;
constexpr DWORD k_invalid_response = 12152;
constexpr std::size_t k_body_backlog = 4u << 20;    // response bytes held before libcurl is made to wait
constexpr long k_receive_buffer = 256L * 1024L;     // libcurl's receive buffer: the most one body call hands over
constexpr long k_upload_buffer = 2L << 20;          // one caller chunk goes out as one read

void global_init() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

std::string bracketed(const net_endpoint& e) {
  const std::string text = format_address(e);
  return e.family == 23 ? "[" + text + "]" : text;
}

bool is_literal(const std::string& host) {
  net_endpoint e;
  return parse_any_address(host, &e);
}

// Splits "host:port" (the host possibly bracketed) of a proxy.
void split_authority(const std::string& authority, std::string* host, std::uint16_t* port) {
  std::string text = authority;
  const auto scheme = text.find("://");
  if (scheme != std::string::npos) text = text.substr(scheme + 3);
  const auto slash = text.find('/');
  if (slash != std::string::npos) text = text.substr(0, slash);
  *port = 80;
  std::size_t colon = std::string::npos;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    *host = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':') colon = close + 1;
  } else {
    colon = text.rfind(':');
    *host = text.substr(0, colon);
  }
  if (colon != std::string::npos) *port = static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1));
}

}  // namespace

struct exchange::state {
  exchange_setup setup;
  std::function<void(const notice&)> deliver;
  bool deliver_on_caller = false;
  std::vector<notice> pending;

  mutable std::mutex m;
  std::condition_variable cv;
  bool sending = false;
  bool head_final = false;
  bool finished = false;
  bool aborted = false;
  DWORD error = 0;
  CURLM* multi = nullptr;

  response_head current;
  response_head final_head;
  std::string body;
  std::size_t body_off = 0;

  // Request bytes: pieces ready for libcurl, each handed out by one read when the caller frames chunks.
  std::vector<std::string> pieces;
  std::size_t piece_off = 0;
  bool upload_end = false;
  // Parser of the caller's chunk framing.
  enum class chunk_state { size_line, data, data_end, trailer, done } chunk = chunk_state::size_line;
  std::string line;
  std::string chunk_data;
  std::uint64_t chunk_left = 0;

  std::vector<std::uint8_t> certificate;
  DWORD secure_flags = 0;
  net_endpoint local, remote;
  net_endpoint named_remote;  // the destination of the last opened socket, before the address map
  bool have_endpoints = false;
  clock::time_point last_activity = clock::now();
  bool awaiting_response = false;
  // Redirects: whether the current hop is over HTTPS, and whether a redirect was left to the caller (the
  // worker then keeps libcurl from the next hop and ends the exchange with that response).
  bool hop_secure = false;
  bool redirect_stopped = false;
  // The host a redirect named (its certificate names it), and one to look up before libcurl follows: libcurl's
  // own resolver knows none of the machine's names, so each such host goes through the machine's resolution
  // and libcurl is told where it lies (the hop keeps its own Host header and server name).
  std::string hop_host;
  std::string next_host;
  std::uint16_t next_port = 0;
  CURL* easy = nullptr;
  curl_slist* connect_to = nullptr;  // worker thread only
  // The request's header lines; a Host line of the caller's is meant for the first server only.
  curl_slist* headers = nullptr;  // worker thread only
  bool drop_host_line = false;

  void touch() { last_activity = clock::now(); }

  // A notice of the worker: delivered at once, or handed to the caller thread that waits in a blocking call.
  void post(const notice& n) {
    if (!deliver_on_caller) {
      deliver(n);
      return;
    }
    std::unique_lock<std::mutex> g(m);
    if (aborted) return;
    pending.push_back(n);
    cv.notify_all();
    cv.wait(g, [&] { return aborted || pending.empty(); });
  }

  // A caller's wait, delivering the worker's notices meanwhile.
  template <typename Ready>
  void wait(std::unique_lock<std::mutex>& g, Ready ready) {
    for (;;) {
      if (!pending.empty() && !aborted) {
        const notice n = pending.front();
        g.unlock();
        deliver(n);
        g.lock();
        pending.erase(pending.begin());
        cv.notify_all();
        continue;
      }
      if (ready()) return;
      cv.wait(g);
    }
  }

  // Feeds caller-framed bytes; complete chunks become pieces. False for framing that is no chunked body.
  bool feed_chunks(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      switch (chunk) {
        case chunk_state::size_line:
        case chunk_state::trailer:
        case chunk_state::data_end: {
          const char c = p[i++];
          if (c != '\n') {
            if (line.size() > 1024) return false;
            line += c;
            break;
          }
          if (!line.empty() && line.back() == '\r') line.pop_back();
          if (chunk == chunk_state::data_end) {
            if (!line.empty()) return false;
            chunk = chunk_state::size_line;
          } else if (chunk == chunk_state::trailer) {
            if (line.empty()) {
              chunk = chunk_state::done;
              upload_end = true;
            }
          } else {
            const std::string digits = line.substr(0, line.find(';'));
            char* end = nullptr;
            const unsigned long long size = std::strtoull(digits.c_str(), &end, 16);
            if (digits.empty() || (end && *end != '\0' && *end != ' ')) return false;
            chunk_left = size;
            chunk = size == 0 ? chunk_state::trailer : chunk_state::data;
          }
          line.clear();
          break;
        }
        case chunk_state::data: {
          const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left, n - i));
          chunk_data.append(p + i, take);
          i += take;
          chunk_left -= take;
          if (chunk_left == 0) {
            pieces.push_back(std::move(chunk_data));
            chunk_data.clear();
            chunk = chunk_state::data_end;
          }
          break;
        }
        case chunk_state::done:
          return false;
      }
    }
    return true;
  }
};

bool read_head_line(response_head& head, std::string line) {
  // libcurl splits the head at LF only: a CR inside a line becomes a blank, so that no name or value carries a
  // line break that a reader of the raw text would take for the start of another header.
  const auto inner_breaks = [](std::string& text) { std::replace(text.begin(), text.end(), '\r', ' '); };
  if (line.rfind("HTTP/", 0) == 0) {
    head = {};
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    inner_breaks(line);
    const auto sp1 = line.find(' ');
    head.version = line.substr(0, sp1);
    if (sp1 != std::string::npos) {
      const auto sp2 = line.find(' ', sp1 + 1);
      head.status = std::atoi(line.substr(sp1 + 1, sp2 - sp1 - 1).c_str());
      if (sp2 != std::string::npos) head.reason = line.substr(sp2 + 1);
    }
    head.raw = line + "\r\n";
    return false;
  }
  if (line == "\r\n" || line == "\n") {
    head.raw += "\r\n";
    return true;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  inner_breaks(line);
  head.raw += line + "\r\n";
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    head.headers.emplace_back(line.substr(0, colon), value);
  }
  return false;
}

namespace {

using state = exchange::state;

bool has_header(const std::vector<std::string>& lines, const char* name) {
  const std::size_t n = std::strlen(name);
  for (const std::string& line : lines) {
    if (line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0) return true;
  }
  return false;
}

bool starts_with_scheme(const std::string& location, const char* scheme) {
  const std::size_t n = std::strlen(scheme);
  return location.size() >= n && strncasecmp(location.c_str(), scheme, n) == 0;
}

// The host and port of an absolute HTTP or HTTPS location; false for a relative one.
bool location_authority(const std::string& location, std::string* host, std::uint16_t* port) {
  const bool secure = starts_with_scheme(location, "https://");
  if (!secure && !starts_with_scheme(location, "http://")) return false;
  std::string authority = location.substr(secure ? 8 : 7);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  split_authority(authority, host, port);
  const auto bracket = authority.rfind(']');
  const bool explicit_port = authority.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
  if (!explicit_port) *port = secure ? 443 : 80;
  return !host->empty();
}

// Whether the head just read is a redirect to follow (lock held): the redirect policy refuses HTTPS to HTTP
// unless told otherwise; 301, 302 and 303 turn a request with a body into a GET without one; 307 and 308 send
// the same request again, which only a body given whole to the send call allows (the bytes the caller wrote
// are gone). A redirect not followed is the response.
bool follows(state& s) {
  const int status = s.current.status;
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
  std::string location;
  for (const auto& [name, value] : s.current.headers) {
    if (strcasecmp(name.c_str(), "Location") == 0) location = value;
  }
  if (!s.setup.follow_redirects || location.empty()) return false;
  const bool to_secure = starts_with_scheme(location, "https://");
  const bool to_plain = starts_with_scheme(location, "http://");
  bool follow = true;
  if (s.hop_secure && to_plain && !s.setup.https_to_http) follow = false;
  if ((status == 307 || status == 308) && s.setup.body_size != 0) follow = false;
  if (!follow) {
    s.redirect_stopped = true;
    return false;
  }
  if (to_secure) s.hop_secure = true;
  if (to_plain) s.hop_secure = false;
  std::string host;
  std::uint16_t port = 0;
  if (location_authority(location, &host, &port)) {
    if (strcasecmp(host.c_str(), s.setup.host.c_str()) != 0 || port != s.setup.port) s.drop_host_line = true;
    s.hop_host = host;
    if (!is_literal(host) && s.setup.proxy.empty()) {
      s.next_host = host;
      s.next_port = port;
    }
  }
  return true;
}

// Takes the caller's Host line out of the request's lines, for every hop from now on: a line without a value
// names a header libcurl leaves out, so the one put in its place sends nothing, and libcurl writes the hop's own.
void drop_host_line(state& s) {
  for (curl_slist* line = s.headers; line; line = line->next) {
    if (strncasecmp(line->data, "Host:", 5) != 0) continue;
    std::free(line->data);
    line->data = strdup("X-Dropped-Host:");
  }
}

// Tells libcurl where the machine finds the host of the redirect it is about to follow; a name the machine
// does not know is left to libcurl, which then fails to resolve it.
void pin_redirect_host(state& s, const std::string& host, std::uint16_t port) {
  std::vector<net_endpoint> addresses;
  if (resolve_machine_name(host, 0, &addresses) != 0 || addresses.empty()) return;
  const std::string entry =
      host + ":" + std::to_string(port) + ":" + bracketed(addresses.front()) + ":" + std::to_string(port);
  s.connect_to = curl_slist_append(s.connect_to, entry.c_str());
  curl_easy_setopt(s.easy, CURLOPT_CONNECT_TO, s.connect_to);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& s = *static_cast<state*>(user);
  const std::string line(data, size * count);
  std::string next_host;
  std::uint16_t next_port = 0;
  {
    std::lock_guard<std::mutex> g(s.m);
    s.touch();
    if (!read_head_line(s.current, line)) return size * count;
    const bool redirect = follows(s);
    if (s.current.status >= 200 && !redirect && !s.head_final) {
      s.final_head = s.current;
      s.head_final = true;
      s.cv.notify_all();
    }
    next_host.swap(s.next_host);
    next_port = s.next_port;
    if (s.drop_host_line) {
      drop_host_line(s);
      s.drop_host_line = false;
    }
  }
  // Looked up outside the lock: the caller's calls go on meanwhile.
  if (!next_host.empty()) pin_redirect_host(s, next_host, next_port);
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& s = *static_cast<state*>(user);
  std::unique_lock<std::mutex> g(s.m);
  s.cv.wait(g, [&] { return s.aborted || s.body.size() - s.body_off < k_body_backlog; });
  if (s.aborted) return 0;
  if (!s.head_final) {
    s.final_head = s.current;
    s.head_final = true;
  }
  // The held bytes stay within one allocation made up front: the consumed front is dropped once it is as
  // large as the backlog, so the buffer never grows with the length of the body nor moves while it fills.
  if (s.body.capacity() < 2 * k_body_backlog + k_receive_buffer) s.body.reserve(2 * k_body_backlog + k_receive_buffer);
  if (s.body_off > 0 && s.body_off == s.body.size()) {
    s.body.clear();
    s.body_off = 0;
  } else if (s.body_off >= k_body_backlog) {
    s.body.erase(0, s.body_off);
    s.body_off = 0;
  }
  s.body.append(data, size * count);
  s.touch();
  s.cv.notify_all();
  return size * count;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto& s = *static_cast<state*>(user);
  std::unique_lock<std::mutex> g(s.m);
  s.cv.wait(g, [&] { return s.aborted || !s.pieces.empty() || s.upload_end; });
  if (s.aborted) return CURL_READFUNC_ABORT;
  if (s.pieces.empty()) {
    s.awaiting_response = true;
    s.touch();
    return 0;
  }
  std::string& piece = s.pieces.front();
  const std::size_t take = std::min(size * count, piece.size() - s.piece_off);
  std::memcpy(buffer, piece.data() + s.piece_off, take);
  s.piece_off += take;
  if (s.piece_off == piece.size()) {
    s.pieces.erase(s.pieces.begin());
    s.piece_off = 0;
  }
  s.touch();
  s.cv.notify_all();
  return take;
}

// A 307 or 308 sends the body again: only the optional data of the send call, kept in the setup.
int on_seek(void* user, curl_off_t offset, int origin) {
  auto& s = *static_cast<state*>(user);
  std::lock_guard<std::mutex> g(s.m);
  if (offset != 0 || origin != SEEK_SET || s.redirect_stopped || s.setup.body_size != 0) return CURL_SEEKFUNC_CANTSEEK;
  s.pieces.clear();
  s.piece_off = 0;
  if (!s.setup.optional.empty()) s.pieces.push_back(s.setup.optional);
  return CURL_SEEKFUNC_OK;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& s = *static_cast<state*>(user);
  net_endpoint to;
  {
    std::lock_guard<std::mutex> g(s.m);
    if (s.redirect_stopped) return CURL_SOCKET_BAD;  // the next hop of a redirect left to the caller
  }
  // The machine's address map decides where the connection goes; an unmapped remote address is unreachable.
  const bool routed = route_curl_address(address, &to);
  s.post(notice{0x4, from_utf8(format_address(to))});
  {
    std::lock_guard<std::mutex> g(s.m);
    if (s.aborted || !routed) return CURL_SOCKET_BAD;
    s.named_remote = to;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

int on_prerequest(void* user, char* primary_ip, char* local_ip, int primary_port, int local_port) {
  auto& s = *static_cast<state*>(user);
  {
    std::lock_guard<std::mutex> g(s.m);
    if (s.redirect_stopped) return CURL_PREREQFUNC_ABORT;
    s.have_endpoints = parse_any_address(primary_ip, &s.remote) && parse_any_address(local_ip, &s.local);
    s.remote.port = static_cast<std::uint16_t>(primary_port);
    // A mapped connection reports the address it was asked for, not the loopback endpoint behind it.
    if (s.named_remote.family != 0) s.remote = s.named_remote;
    s.local.port = static_cast<std::uint16_t>(local_port);
  }
  s.post(notice{0x10, {}});
  std::lock_guard<std::mutex> g(s.m);
  if (s.aborted) return CURL_PREREQFUNC_ABORT;
  s.sending = true;
  s.touch();
  s.cv.notify_all();
  return CURL_PREREQFUNC_OK;
}

std::vector<std::uint8_t> der_of(X509* certificate) {
  const int n = i2d_X509(certificate, nullptr);
  if (n <= 0) return {};
  std::vector<std::uint8_t> der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_X509(certificate, &p);
  return der;
}

// Replaces OpenSSL's verification: the chain is judged against the machine's roots and the ignore flags.
int on_verify_chain(X509_STORE_CTX* context, void* user) {
  auto& s = *static_cast<state*>(user);
  X509* leaf = X509_STORE_CTX_get0_cert(context);
  std::vector<std::vector<std::uint8_t>> chain{der_of(leaf)};
  if (STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(context)) {
    for (int i = 0; i < sk_X509_num(untrusted); ++i) {
      X509* c = sk_X509_value(untrusted, i);
      if (X509_cmp(c, leaf) != 0) chain.push_back(der_of(c));
    }
  }
  std::string host;
  {
    std::lock_guard<std::mutex> g(s.m);
    host = s.hop_host.empty() ? s.setup.host : s.hop_host;
  }
  const chain_verdict v = judge_chain(chain, host);
  DWORD flags = 0;
  if (v.untrusted) flags |= 0x8;
  if (v.wrong_name) flags |= 0x10;
  if (v.expired) flags |= 0x20;
  DWORD refused = flags;
  if (s.setup.security_flags & 0x100) refused &= ~DWORD{0x8};
  if (s.setup.security_flags & 0x1000) refused &= ~DWORD{0x10};
  if (s.setup.security_flags & 0x2000) refused &= ~DWORD{0x20};
  std::lock_guard<std::mutex> g(s.m);
  s.certificate = chain.front();
  if (refused) s.secure_flags = flags;
  return refused ? 0 : 1;
}

CURLcode on_ssl_context(CURL*, void* ssl_context, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_context);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, &on_verify_chain, user);
  return CURLE_OK;
}

long curl_auth(DWORD scheme) {
  switch (scheme) {
    case 0x2: return static_cast<long>(CURLAUTH_NTLM);
    case 0x8: return static_cast<long>(CURLAUTH_DIGEST);
    case 0x10: return static_cast<long>(CURLAUTH_NEGOTIATE);
    default: return static_cast<long>(CURLAUTH_BASIC);
  }
}

long tls_bound(DWORD protocols, bool highest) {
  const std::pair<DWORD, long> versions[] = {{0x80, CURL_SSLVERSION_TLSv1_0},
                                             {0x200, CURL_SSLVERSION_TLSv1_1},
                                             {0x800, CURL_SSLVERSION_TLSv1_2},
                                             {0x2000, CURL_SSLVERSION_TLSv1_3}};
  long found = 0;
  for (const auto& [flag, version] : versions) {
    if (!(protocols & flag)) continue;
    if (!highest) return version;
    found = version;
  }
  return found;
}

}  // namespace

DWORD error_of_curl(int code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return k_name_not_resolved;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_OPERATION_TIMEDOUT: return k_timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return 12175;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING: return k_invalid_response;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_READ_ERROR: return 12030;
    case CURLE_TOO_MANY_REDIRECTS: return 12156;
    case CURLE_ABORTED_BY_CALLBACK: return k_cancelled;
    case CURLE_OUT_OF_MEMORY: return 8;
    default: return k_internal;
  }
}

exchange::exchange(exchange_setup setup, std::function<void(const notice&)> deliver, bool deliver_on_caller)
    : state_(std::make_unique<state>()) {
  state_->setup = std::move(setup);
  state_->deliver = std::move(deliver);
  state_->deliver_on_caller = deliver_on_caller;
  state_->hop_secure = state_->setup.secure;
  if (!state_->setup.optional.empty()) {
    if (state_->setup.body_size < 0) {
      state_->feed_chunks(state_->setup.optional.data(), state_->setup.optional.size());
    } else {
      state_->pieces.push_back(state_->setup.optional);
    }
  }
  if (state_->setup.body_size == 0) state_->upload_end = true;
  worker_ = std::thread([this] { run(); });
}

exchange::~exchange() {
  abort();
  join();
}

void exchange::join() {
  if (!worker_.joinable()) return;
  if (on_worker_thread()) {
    worker_.detach();
  } else {
    worker_.join();
  }
}

void exchange::abort() {
  std::lock_guard<std::mutex> g(state_->m);
  if (state_->aborted) return;
  state_->aborted = true;
  if (state_->multi) curl_multi_wakeup(state_->multi);
  state_->cv.notify_all();
}

void exchange::run() {
  global_init();
  state& s = *state_;
  const exchange_setup& setup = s.setup;
  auto finish = [&](DWORD error) {
    std::lock_guard<std::mutex> g(s.m);
    if (s.aborted) error = k_cancelled;
    if (!s.head_final && error == 0) {
      if (s.current.status >= 200) {
        s.final_head = s.current;
        s.head_final = true;
      } else {
        error = k_invalid_response;
      }
    }
    s.error = error;
    s.finished = true;
    s.cv.notify_all();
  };

  // Names go through the machine's resolution: the proxy's when there is one (it resolves the target).
  std::string resolve_host = setup.host;
  std::uint16_t resolve_port = setup.port;
  if (!setup.proxy.empty()) split_authority(setup.proxy, &resolve_host, &resolve_port);
  std::string resolve_entry;
  if (!is_literal(resolve_host)) {
    std::vector<net_endpoint> addresses;
    if (resolve_machine_name(resolve_host, 0, &addresses) != 0 || addresses.empty()) {
      finish(k_name_not_resolved);
      return;
    }
    resolve_entry = resolve_host + ":" + std::to_string(resolve_port) + ":";
    for (std::size_t i = 0; i < addresses.size(); ++i) resolve_entry += (i ? "," : "") + bracketed(addresses[i]);
  }

  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    finish(8);
    return;
  }
  std::string host_part = setup.host;
  net_endpoint literal;
  if (parse_any_address(setup.host, &literal) && literal.family == 23) host_part = "[" + setup.host + "]";
  const std::string target = setup.target.empty() || setup.target.front() != '/' ? "/" + setup.target : setup.target;
  const std::string url = std::string(setup.secure ? "https://" : "http://") + host_part + ":" +
                          std::to_string(setup.port) + target;

  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  for (const std::string& line : setup.header_lines) headers = curl_slist_append(headers, line.c_str());
  headers = curl_slist_append(headers, "Expect:");
  headers = curl_slist_append(headers, "Accept:");
  if (!resolve_entry.empty()) resolve = curl_slist_append(resolve, resolve_entry.c_str());
  s.headers = headers;

  s.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // From HTTPS every later hop is HTTPS unless the policy allows HTTP: libcurl then never reaches for it.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, setup.secure && !setup.https_to_http ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, setup.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                   setup.http_version_minor == 0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, k_receive_buffer);
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, k_upload_buffer);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!setup.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, setup.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, setup.proxy.c_str());
  if (!setup.proxy.empty() && setup.proxy_scheme) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, setup.proxy_user.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, setup.proxy_password.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, curl_auth(setup.proxy_scheme));
  }
  if (setup.server_scheme) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, setup.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, setup.password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, curl_auth(setup.server_scheme));
  }
  if (setup.connect_real_ms > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(setup.connect_real_ms));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &s);
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  const long low = tls_bound(setup.protocols, false);
  const long high = tls_bound(setup.protocols, true);
  if (low) {
    const long max = high == CURL_SSLVERSION_TLSv1_0   ? CURL_SSLVERSION_MAX_TLSv1_0
                     : high == CURL_SSLVERSION_TLSv1_1 ? CURL_SSLVERSION_MAX_TLSv1_1
                     : high == CURL_SSLVERSION_TLSv1_2 ? CURL_SSLVERSION_MAX_TLSv1_2
                                                       : CURL_SSLVERSION_MAX_TLSv1_3;
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, low | max);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &s);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &on_prerequest);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &s);

  const bool has_body = setup.body_size != 0 || !setup.optional.empty();
  const bool body_verb = setup.verb == "POST" || setup.verb == "PUT" || setup.verb == "PATCH";
  if (setup.verb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (has_body || body_verb) {
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &on_read);
    curl_easy_setopt(easy, CURLOPT_READDATA, &s);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &on_seek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &s);
    const curl_off_t size = setup.body_size < 0 ? -1
                                                : static_cast<curl_off_t>(setup.optional.size()) + setup.body_size;
    if (setup.verb == "POST") {
      // A POST, so that a 301, 302 or 303 turns it into a GET without the body.
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
      if (!has_header(setup.header_lines, "Content-Type")) headers = curl_slist_append(headers, "Content-Type:");
    } else {
      curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, size);
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, setup.verb.c_str());
    }
  } else if (setup.verb != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, setup.verb.c_str());
  }
  // A request without a body (a POST of none too: libcurl never asks it for bytes) waits for its answer from
  // the send on, under the receive limit.
  if (!has_body) {
    std::lock_guard<std::mutex> g(s.m);
    s.awaiting_response = true;
  }

  curl_multi_add_handle(multi, easy);
  {
    std::lock_guard<std::mutex> g(s.m);
    s.multi = multi;
  }
  DWORD error = 0;
  int code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      error = k_internal;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
      }
      break;
    }
    long wait_ms = 1000;
    {
      std::lock_guard<std::mutex> g(s.m);
      if (s.aborted) {
        error = k_cancelled;
        break;
      }
      if (s.awaiting_response && s.sending && setup.receive_real_ms > 0 && !s.finished) {
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - s.last_activity).count();
        if (idle >= setup.receive_real_ms) {
          error = k_timeout;
          break;
        }
        wait_ms = std::min<long>(wait_ms, static_cast<long>(setup.receive_real_ms - idle));
      }
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long>(wait_ms, 1)), nullptr);
  }
  {
    std::lock_guard<std::mutex> g(s.m);
    s.multi = nullptr;
  }
  if (error == 0 && code != CURLE_OK) {
    std::lock_guard<std::mutex> g(s.m);
    // libcurl went on to the next hop of a redirect left to the caller only once its response was whole.
    if (s.redirect_stopped && s.head_final) code = CURLE_OK;
  }
  if (error == 0 && code != CURLE_OK) {
    std::lock_guard<std::mutex> g(s.m);
    error = error_of_curl(code);
    if (error == 12175 && s.secure_flags == 0) s.secure_flags = 0x80000000;
  }
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  curl_slist_free_all(resolve);
  curl_slist_free_all(s.connect_to);
  s.connect_to = nullptr;
  finish(error);
}

DWORD exchange::wait_until_sending() {
  state& s = *state_;
  std::unique_lock<std::mutex> g(s.m);
  s.wait(g, [&] { return s.aborted || s.sending || s.finished; });
  if (s.aborted) return k_cancelled;
  if (!s.sending && s.finished) return s.error ? s.error : k_invalid_response;
  return 0;
}

DWORD exchange::write(const void* bytes, std::size_t count) {
  state& s = *state_;
  std::unique_lock<std::mutex> g(s.m);
  if (s.aborted) return k_cancelled;
  if (s.finished) return s.error ? s.error : 12030;
  const char* p = static_cast<const char*>(bytes);
  if (s.setup.body_size < 0) {
    if (!s.feed_chunks(p, count)) return 87;
  } else {
    s.pieces.emplace_back(p, count);
  }
  s.cv.notify_all();
  s.wait(g, [&] { return s.aborted || s.finished || s.pieces.empty(); });
  if (s.aborted) return k_cancelled;
  if (!s.pieces.empty()) return s.error ? s.error : 12030;
  return 0;
}

DWORD exchange::wait_for_head() {
  state& s = *state_;
  std::unique_lock<std::mutex> g(s.m);
  s.upload_end = true;
  // From here the receive limit holds: libcurl asks no more of a body whose size it was told, so the end of
  // the upload is not always seen in on_read (an interim status then waited for ever on a kept connection).
  if (!s.awaiting_response) {
    s.awaiting_response = true;
    s.touch();
  }
  s.cv.notify_all();
  s.wait(g, [&] { return s.aborted || s.head_final || s.finished; });
  if (s.aborted) return k_cancelled;
  if (s.head_final) return 0;
  return s.error ? s.error : k_invalid_response;
}

response_head exchange::head() const {
  std::lock_guard<std::mutex> g(state_->m);
  return state_->final_head;
}

DWORD exchange::available(std::size_t* count) {
  state& s = *state_;
  std::unique_lock<std::mutex> g(s.m);
  s.wait(g, [&] { return s.aborted || s.finished || s.body.size() > s.body_off; });
  if (s.aborted) return k_cancelled;
  *count = s.body.size() - s.body_off;
  if (*count == 0 && s.error) return s.error;
  return 0;
}

DWORD exchange::read(void* buffer, std::size_t count, std::size_t* taken) {
  state& s = *state_;
  *taken = 0;
  std::unique_lock<std::mutex> g(s.m);
  if (count == 0) return 0;
  s.wait(g, [&] { return s.aborted || s.finished || s.body.size() > s.body_off; });
  if (s.aborted) return k_cancelled;
  const std::size_t n = std::min(count, s.body.size() - s.body_off);
  if (n == 0) return s.error;
  std::memcpy(buffer, s.body.data() + s.body_off, n);
  s.body_off += n;
  *taken = n;
  s.cv.notify_all();
  return 0;
}

std::vector<std::uint8_t> exchange::server_certificate() const {
  std::lock_guard<std::mutex> g(state_->m);
  return state_->certificate;
}

DWORD exchange::secure_failure() const {
  std::lock_guard<std::mutex> g(state_->m);
  return state_->secure_flags;
}

bool exchange::endpoints(net_endpoint* local, net_endpoint* remote) const {
  std::lock_guard<std::mutex> g(state_->m);
  if (!state_->have_endpoints) return false;
  *local = state_->local;
  *remote = state_->remote;
  return true;
}

}  // namespace plx::platform::detail::winhttp
