// The plain HTTP transfer object of the download layer (see curl_http.h).
#include "net/http/transfer/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "framework/exceptions/exceptions.h"
#include "net/http/resolution/curl_doh_retry.h"
#include "net/http/proxy/global_proxy.h"
#include "net/http/resolution/machine_lookup.h"
#include "net/http/transfer/curl_transfer.h"
#include "net/http/url.h"
#include "net/transport/split_url.h"
#include "platform/crypto/trusted_roots.h"
#include "platform/network/sockets/curl_routing.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::http {

namespace {

constexpr std::uint32_t k_out_of_memory = 8;
constexpr std::uint32_t k_callback_exception = 574;
constexpr std::uint32_t k_cancelled = 1223;
constexpr std::uint32_t k_setup_failed = 11102;
constexpr std::uint32_t k_curl_base = 11200;

using Slist = CurlSlist;

bool Append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  list.release();
  list.reset(grown);
  return true;
}

unsigned long AuthMask(std::int32_t type) {
  switch (type) {
    case 1: return CURLAUTH_NONE;
    case 2: return CURLAUTH_BASIC;
    case 3: return CURLAUTH_DIGEST;
    case 4: return CURLAUTH_NEGOTIATE;
    case 5: return CURLAUTH_NTLM;
    case 6: return CURLAUTH_DIGEST_IE;
    case 7: return CURLAUTH_NTLM_WB;
    case 8: return CURLAUTH_ONLY;
    case 9: return CURLAUTH_ANYSAFE;
    default: return CURLAUTH_ANY;
  }
}

// The lines "host:port:a,b" of the fixed addresses, one per host and port.
bool AddResolveLines(const std::vector<ResolveTarget>& targets, Slist& list) {
  std::map<std::pair<std::string, std::uint16_t>, std::vector<std::string>> grouped;
  for (const auto& t : targets) grouped[{t.host, t.port}].push_back(t.address.ToString());
  for (const auto& [key, addresses] : grouped) {
    std::string line = key.first + ":" + std::to_string(key.second) + ":";
    for (std::size_t i = 0; i < addresses.size(); ++i) line += (i ? "," : "") + addresses[i];
    if (!Append(list, line)) return false;
  }
  return true;
}

bool Pin(Slist& list, const std::string& host, std::uint16_t port, const std::vector<std::string>& addresses) {
  if (addresses.empty()) return true;
  std::string line = host + ":" + std::to_string(port) + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) line += (i ? "," : "") + addresses[i];
  return Append(list, line);
}

}  // namespace

Http::Http() : FollowedProxy(net::ProxySettings::Make()) {}
Http::~Http() = default;

std::uint32_t Http::Init() {
  if (FollowedProxy) {
    auto global = net::GlobalProxy::GetOrDefault();
    if (global && global != FollowedProxy) {
      FollowedProxy = global;
      Proxy = ProxySettings::FromNetProxySettings(*global);
    }
  }
  if (Transfer) return 0;
  try {
    Transfer = std::make_unique<CurlTransfer>(Proxy, Options, KeepHandle);
  } catch (const std::bad_alloc&) {
    return k_out_of_memory;
  }
  if (!Transfer->Ready()) {
    Transfer.reset();
    return k_setup_failed;
  }
  return 0;
}

std::uint32_t Http::Get(const std::string& url, IOutputStream* out, std::uint32_t* status, std::uint16_t port) {
  try {
    if (const std::uint32_t code = Init()) return code;
    return Transfer->Run(url, out, status, nullptr, nullptr, false, port);
  } catch (const std::exception&) {
    return k_out_of_memory;
  }
}

std::uint32_t Http::Post(const std::string& url, IOutputStream* out, std::uint32_t* status,
                         std::vector<std::string>* headers, const std::string* body, std::uint16_t port) {
  try {
    if (const std::uint32_t code = Init()) return code;
    return Transfer->Run(url, out, status, headers, body, true, port);
  } catch (const std::exception&) {
    return k_out_of_memory;
  }
}

std::uint32_t Http::PostToUrl(const wchar_t* url, IOutputStream* out, std::uint32_t* status,
                              std::vector<std::string>* headers, const std::string* body, const std::uint16_t* port) {
  std::string narrow;
  try {
    narrow = net::EscapeUrlForCurl(url ? url : L"");
  } catch (const std::exception&) {
    return k_out_of_memory;
  }
  return Post(narrow, out, status, headers, body, port ? *port : 0);
}

void Http::Cancel() {
  if (Init() == 0) Transfer->cancel = true;
}
void Http::ResetCancel() {
  if (Transfer) Transfer->cancel = false;
}

std::int32_t Http::CertificatePolicy() const { return Transfer ? Transfer->policy : E_FAIL; }
std::vector<std::vector<std::uint8_t>> Http::CertificateChain() const {
  return Transfer ? Transfer->chain : std::vector<std::vector<std::uint8_t>>{};
}
std::string Http::ServerAddress() const { return Transfer ? Transfer->server_address : std::string(); }

// ---------------------------------------------------------------------------------------------------------------

CurlTransfer::CurlTransfer(const ProxySettings& proxy, const RequestOptions& options, bool keep)
    : proxy_(proxy), options_(options), keep_(keep) {
  init_ = net::CurlSafeGlobalInit::Acquire();
  if (keep_) {
    kept_ = curl_easy_init();
    if (kept_ && curl_easy_setopt(static_cast<CURL*>(kept_), CURLOPT_COOKIESESSION, 1L) != CURLE_OK) {
      curl_easy_cleanup(static_cast<CURL*>(kept_));
      kept_ = nullptr;
    }
  }
}

CurlTransfer::~CurlTransfer() {
  if (kept_) curl_easy_cleanup(static_cast<CURL*>(kept_));
}

bool CurlTransfer::Ready() const { return !keep_ || kept_; }

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto* c = static_cast<Context*>(context);
  const std::size_t n = size * count;
  try {
    c->transfer->Capture(*c);
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) {
      c->clear_next = true;
      return n;
    }
    if (c->clear_next) {
      c->lines.clear();
      c->clear_next = false;
    }
    c->lines.push_back(line);
    if (c->out) {
      std::string lower = line;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      const std::size_t at = lower.find("content-length:");
      std::size_t length = 0;
      if (at != std::string::npos && std::sscanf(line.c_str() + at + 15, "%zu", &length) == 1)
        c->out->Start(static_cast<std::uint32_t>(std::min<std::size_t>(length, 0xFFFFFFFFu)));
    }
  } catch (...) {
    c->exception = true;
    return 0;
  }
  return n;
}

std::size_t CurlTransfer::OnWrite(char* data, std::size_t size, std::size_t count, void* context) {
  auto* c = static_cast<Context*>(context);
  const std::size_t n = size * count;
  try {
    c->transfer->Capture(*c);
    if (c->transfer->cancel) {
      c->cancelled = true;
      return 0;
    }
    if (!c->out) return n;
    c->out->Write(data, static_cast<std::uint32_t>(n));
    if (const std::uint32_t error = c->out->WriteError()) {
      c->write_error = error;
      return 0;
    }
    const std::int32_t limit = c->transfer->options_.MaxSize;
    if (limit > 0 && c->out->Size() >= static_cast<std::uint32_t>(limit)) {
      c->max_size_stop = true;
      return 0;
    }
  } catch (...) {
    c->exception = true;
    return 0;
  }
  return n;
}

std::size_t CurlTransfer::OnRead(char* buffer, std::size_t size, std::size_t count, void* context) {
  auto* c = static_cast<Context*>(context);
  try {
    c->transfer->Capture(*c);
    if (c->transfer->cancel || !c->body) return 0;
    const std::size_t n = std::min(size * count, c->body->size() - c->body_position);
    std::memcpy(buffer, c->body->data() + c->body_position, n);
    c->body_position += n;
    return n;
  } catch (...) {
    c->exception = true;
    return CURL_READFUNC_ABORT;
  }
}

int CurlTransfer::OnSeek(void* context, curl_off_t offset, int origin) {
  auto* c = static_cast<Context*>(context);
  if (!c->body) return CURL_SEEKFUNC_CANTSEEK;
  const curl_off_t base = origin == SEEK_SET   ? 0
                          : origin == SEEK_CUR ? static_cast<curl_off_t>(c->body_position)
                                               : static_cast<curl_off_t>(c->body->size());
  const curl_off_t target = base + offset;
  if (target < 0 || target > static_cast<curl_off_t>(c->body->size())) return CURL_SEEKFUNC_CANTSEEK;
  c->body_position = static_cast<std::size_t>(target);
  return CURL_SEEKFUNC_OK;
}

int CurlTransfer::OnProgress(void* context, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                             curl_off_t ulnow) {
  auto* c = static_cast<Context*>(context);
  try {
    c->transfer->Capture(*c);
  } catch (...) {
    c->exception = true;
    return 1;
  }
  if (c->transfer->cancel) {
    c->cancelled = true;
    return 1;
  }
  c->done = dltotal > 0 ? dlnow : ulnow;
  c->total = dltotal > 0 ? dltotal : ultotal;
  return 0;
}

int CurlTransfer::OnResolverStart(void*, void*, void* context) {
  auto* c = static_cast<Context*>(context);
  if (c->lookups_allowed) return 0;
  // Address literals need no lookup; every name is pinned.
  const ProxySettings& proxy = c->transfer->proxy_;
  if (proxy.ProxyType != 0 && proxy.ProxyType != 1 && net::IsAddressLiteral(proxy.ProxyName)) return 0;
  char* effective = nullptr;
  curl_easy_getinfo(static_cast<CURL*>(c->easy), CURLINFO_EFFECTIVE_URL, &effective);
  std::wstring host, scheme, path;
  std::uint16_t port = 0;
  downloader::SplitUrl(platform::from_utf8(effective ? effective : ""), host, port, scheme, path);
  return net::IsAddressLiteral(platform::to_utf8(host)) ? 0 : 1;
}

std::uint32_t CurlTransfer::Run(const std::string& url, IOutputStream* out, std::uint32_t* status,
                                std::vector<std::string>* headers, const std::string* body, bool post,
                                std::uint16_t port) {
  if (cancel) return k_cancelled;
  std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
  void* easy = nullptr;
  if (keep_) {
    guard.lock();
    easy = kept_;
    curl_easy_reset(static_cast<CURL*>(easy));
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_COOKIESESSION, 1L);
  } else {
    easy = curl_easy_init();
  }
  if (!easy) return k_setup_failed;
  Context c;
  c.easy = easy;
  c.transfer = this;
  c.out = out;
  c.body = post ? body : nullptr;
  std::uint32_t code = 0;
  CURL* e = static_cast<CURL*>(easy);
  CURLcode set = curl_easy_setopt(e, CURLOPT_POST, post ? 1L : 0L);
  if (!set) set = curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, options_.VerifyPeer ? 1L : 0L);
  if (!set) set = curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, options_.VerifyHost ? 2L : 0L);
  if (!set && post) {
    set = curl_easy_setopt(e, CURLOPT_FILETIME, 0L);
    if (!set && body) {
      set = curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlTransfer::OnRead);
      if (!set) set = curl_easy_setopt(e, CURLOPT_READDATA, &c);
      if (!set && options_.SeekableBody) set = curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &CurlTransfer::OnSeek);
      if (!set && options_.SeekableBody) set = curl_easy_setopt(e, CURLOPT_SEEKDATA, &c);
      if (!set) set = curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else if (!set) {
      set = curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
    }
  } else if (!set) {
    set = curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
    const std::uint32_t held = out ? out->Size() : 0;
    if (!set && held > 0 && held < 0x7FFFFFFFu)
      set = curl_easy_setopt(e, CURLOPT_RESUME_FROM, static_cast<long>(held));
  }
  if (set) {
    code = k_setup_failed;
  } else {
    code = Perform(easy, c, url, port, headers, status);
  }
  if (keep_) {
    kept_ = easy;
  } else {
    curl_easy_cleanup(static_cast<CURL*>(easy));
  }
  return code;
}

std::uint32_t CurlTransfer::Perform(void*& easy, Context& c, const std::string& url, std::uint16_t port,
                                    std::vector<std::string>* headers, std::uint32_t* status) {
  server_address.clear();
  chain.clear();
  policy = E_FAIL;
  CURL* e = static_cast<CURL*>(easy);
  Slist pins, request_headers;
  std::wstring host_w, scheme, path;
  std::uint16_t url_port = 0;
  downloader::SplitUrl(platform::from_utf8(url), host_w, url_port, scheme, path);
  const std::string lower_url = [&] {
    std::string t = url.substr(0, 8);
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  }();
  const bool web = lower_url.rfind("http://", 0) == 0 || lower_url.rfind("https://", 0) == 0;
  c.host = web ? platform::to_utf8(host_w) : std::string();
  if (port) url_port = port;
  const std::string roots = platform::trusted_roots_pem();
  curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};

  const bool proxied = proxy_.ProxyType != 0 && proxy_.ProxyType != 1;
  CURLcode s = CURLE_OK;
  auto opt = [&](CURLoption option, auto value) {
    if (!s) s = curl_easy_setopt(e, option, value);
  };
  if (proxied) {
    opt(CURLOPT_PROXYTYPE, proxy_.ProxyType == 3 ? static_cast<long>(CURLPROXY_SOCKS4) : static_cast<long>(CURLPROXY_HTTP));
    opt(CURLOPT_PROXY, proxy_.ProxyName.c_str());
    opt(CURLOPT_PROXYPORT, static_cast<long>(proxy_.Port));
    if (proxy_.Authorization != 0) {
      opt(CURLOPT_PROXYAUTH, proxy_.Authorization == 1 ? CURLAUTH_BASIC : CURLAUTH_NTLM);
      opt(CURLOPT_PROXYUSERNAME, proxy_.UserName.c_str());
      opt(CURLOPT_PROXYPASSWORD, proxy_.UserPass.c_str());
    }
    if (!net::IsAddressLiteral(proxy_.ProxyName) &&
        !Pin(pins, proxy_.ProxyName, static_cast<std::uint16_t>(proxy_.Port),
             net::LookUpOnMachine(platform::from_utf8(proxy_.ProxyName))))
      return k_setup_failed;
  } else {
    opt(CURLOPT_PROXY, "");
  }
  opt(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
  opt(CURLOPT_PROTOCOLS_STR, "http,https");
  opt(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  opt(CURLOPT_USERAGENT, options_.UserAgent.c_str());
  opt(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.TimeoutMs));
  opt(CURLOPT_CAINFO, static_cast<char*>(nullptr));
  opt(CURLOPT_CAPATH, static_cast<char*>(nullptr));
  if (!roots.empty()) opt(CURLOPT_CAINFO_BLOB, &blob);
  if (options_.AuthType != 0) {
    opt(CURLOPT_HTTPAUTH, AuthMask(options_.AuthType));
    opt(CURLOPT_USERNAME, options_.UserName.c_str());
    opt(CURLOPT_PASSWORD, options_.Password.c_str());
  }
  if (!AddResolveLines(options_.Resolve, pins)) return k_setup_failed;
  const bool fixed = std::any_of(options_.Resolve.begin(), options_.Resolve.end(),
                                 [&](const ResolveTarget& t) { return t.host == c.host && t.port == url_port; });
  // Through an HTTP proxy the proxy resolves the target.
  if (web && !fixed && (!proxied || proxy_.ProxyType == 3) && !net::IsAddressLiteral(c.host) &&
      !Pin(pins, c.host, url_port, net::LookUpOnMachine(host_w)))
    return k_setup_failed;
  opt(CURLOPT_RESOLVE, pins.get());
  platform::route_curl_connections(easy);
  opt(CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  opt(CURLOPT_LOW_SPEED_TIME, 15L);
  opt(CURLOPT_LOW_SPEED_LIMIT, 10L);
  opt(CURLOPT_FOLLOWLOCATION, options_.FollowRedirects ? 1L : 0L);
  opt(CURLOPT_MAXREDIRS, 10L);
  if (headers) {
    for (const auto& line : *headers) {
      if (!Append(request_headers, line)) return k_out_of_memory;
    }
    headers->clear();
  }
  opt(CURLOPT_HTTPHEADER, request_headers.get());
  opt(CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  opt(CURLOPT_HEADERDATA, &c);
  opt(CURLOPT_WRITEFUNCTION, &CurlTransfer::OnWrite);
  opt(CURLOPT_WRITEDATA, &c);
  opt(CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress);
  opt(CURLOPT_XFERINFODATA, &c);
  opt(CURLOPT_NOPROGRESS, 0L);
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_RESOLVER_START_FUNCTION, &CurlTransfer::OnResolverStart);
  opt(CURLOPT_RESOLVER_START_DATA, &c);
  opt(CURLOPT_IPRESOLVE, (options_.AddressFamily & 1)   ? static_cast<long>(CURL_IPRESOLVE_V4)
                         : (options_.AddressFamily & 2) ? static_cast<long>(CURL_IPRESOLVE_V6)
                                                        : static_cast<long>(CURL_IPRESOLVE_WHATEVER));
  if (port) opt(CURLOPT_PORT, static_cast<long>(port));
  opt(CURLOPT_URL, url.c_str());
  opt(CURLOPT_ACCEPT_ENCODING, options_.UseAcceptEncoding ? options_.AcceptEncoding.c_str() : nullptr);
  opt(CURLOPT_PATH_AS_IS, options_.PathAsIs ? 1L : 0L);
  if (s) return k_setup_failed;

  CURLcode result = curl_easy_perform(e);
  if (result == CURLE_COULDNT_RESOLVE_HOST) {
    // Once more with the host resolved by the fallback servers, then over DNS over HTTPS.
    if (!PinFromFallbackServers(e, c, url_port, pins)) return k_setup_failed;
    c.lines.clear();
    result = curl_easy_perform(e);
    result = static_cast<CURLcode>(net::RetryOverDnsOverHttps(easy, result, &c.lookups_allowed));
    e = static_cast<CURL*>(easy);
    c.easy = easy;
  }
  char* ip = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) server_address = ip;
  long response = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response);
  if (status) *status = static_cast<std::uint32_t>(response);
  if (headers) *headers = c.lines;
  curl_easy_setopt(e, CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);

  if (c.exception) return k_callback_exception;
  if (c.cancelled || result == CURLE_ABORTED_BY_CALLBACK) return k_cancelled;
  if (result == CURLE_OK) return 0;
  if (result == CURLE_WRITE_ERROR) return c.max_size_stop ? 0 : c.write_error ? c.write_error : k_curl_base + result;
  if (result == CURLE_PARTIAL_FILE && options_.AcceptPartial) return 0;
  return k_curl_base + static_cast<std::uint32_t>(result);
}

}  // namespace plx::http
