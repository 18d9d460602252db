// The common transfer of the libcurl message handler: the options every method shares, the proxy, the header
// list, the name pins, the run and the status (see curl_message_handler.h).
#include <algorithm>

#include "base/environment/os_version.h"
#include "framework/strings/conversions.h"
#include "net/http/curl/curl_handler_parts.h"
#include "net/http/resolution/curl_address_resolution.h"
#include "net/http/resolution/machine_lookup.h"
#include "net/http/messages/http_exceptions.h"
#include "platform/crypto/trusted_roots.h"
#include "platform/network/sockets/curl_routing.h"
#include "tasks/cancel/this_task.h"

namespace plx::net {

namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw std::bad_alloc();
  list.release();
  list.reset(grown);
}

// Every option goes through here: a refused one is a failure.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  template <class T>
  void operator()(CURLoption option, T value) {
    if (const CURLcode c = curl_easy_setopt(easy_, option, value)) throw CurlException({}, c);
  }
  void operator()(CURLoption option, const std::string& value) { (*this)(option, value.c_str()); }

 private:
  CURL* easy_;
};

unsigned long AuthMask(std::int32_t scheme) {
  switch (scheme) {
    case HttpSettings::AuthNoMethod: return CURLAUTH_NONE;
    case HttpSettings::AuthBasic: return CURLAUTH_BASIC;
    case HttpSettings::AuthDigest: return CURLAUTH_DIGEST;
    case HttpSettings::AuthNegotiate: return CURLAUTH_NEGOTIATE;
    case HttpSettings::AuthNtlm: return CURLAUTH_NTLM;
    case HttpSettings::AuthDigestIe: return CURLAUTH_DIGEST_IE;
    case HttpSettings::AuthNtlmWinbind: return CURLAUTH_NTLM_WB;
    case HttpSettings::AuthOnly: return CURLAUTH_ONLY;
    case HttpSettings::AuthAnySafe: return CURLAUTH_ANYSAFE;
    default: return CURLAUTH_ANY;
  }
}

long ProxyType(std::int32_t type) {
  switch (type) {
    case 2: return CURLPROXY_HTTP;
    case 3: return CURLPROXY_SOCKS4;
    case 4: return CURLPROXY_SOCKS5;
    case 5: return CURLPROXY_HTTPS;
    case 6: return CURLPROXY_SOCKS4A;
    case 7: return CURLPROXY_SOCKS5_HOSTNAME;
    default: throw exceptions::error(-1, "Unsupported proxy type!");
  }
}

std::string HostOfProxy(const std::string& proxy) {
  std::string host = proxy;
  if (const auto scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
  if (!host.empty() && host.front() == '[') return host.substr(1, host.find(']') - 1);
  return host.substr(0, host.find_first_of(":/"));
}

// The proxy options; the name of the proxy in use (empty for none) into `c`.
void SetUpProxy(Options& set, const ProxySettings& proxy, const std::string& url_text, const Url& url, bool use_proxy,
                CurlCallbackContext& c) {
  if (proxy.AutomaticEnabled && !proxy.ConfigUrl.empty() && use_proxy) {
    const std::wstring list = GetProxyForUrl(strings::to_wide_utf8(url_text), proxy.ConfigUrl);
    const std::wstring first = list.substr(0, list.find(L';'));
    if (!first.empty()) {
      c.proxyHost = HostOfProxy(strings::to_narrow_utf8(first));
      c.proxyResolvesTarget = true;
      set(CURLOPT_PROXY, strings::to_narrow_utf8(first));
      return;
    }
  }
  if (proxy.ProxyType == 0 || proxy.ProxyType == 1 || !use_proxy) {
    set(CURLOPT_PROXY, "");
    return;
  }
  set(CURLOPT_PROXYTYPE, ProxyType(proxy.ProxyType));
  c.proxyResolvesTarget = proxy.ProxyType != 3 && proxy.ProxyType != 4;
  if (proxy.ProxyName.find_first_of(L" ;") == std::wstring::npos) {
    c.proxyHost = HostOfProxy(strings::to_narrow_utf8(proxy.ProxyName));
    set(CURLOPT_PROXY, strings::to_narrow_utf8(proxy.ProxyName));
    set(CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
  } else {
    const std::string chosen = strings::to_narrow_utf8(SelectProxyForScheme(proxy.ProxyName, strings::to_wide_utf8(url.scheme)));
    c.proxyHost = HostOfProxy(chosen);
    set(CURLOPT_PROXY, chosen);
  }
  if (proxy.Authorization != 0) {
    set(CURLOPT_PROXYAUTH, proxy.Authorization == 1 ? CURLAUTH_BASIC : CURLAUTH_NTLM);
    set(CURLOPT_PROXYUSERNAME, strings::to_narrow_utf8(proxy.UserName));
    set(CURLOPT_PROXYPASSWORD, strings::to_narrow_utf8(proxy.UserPass));
  }
}

// The pins: the target's addresses (unless the proxy resolves it) and the proxy's own name.
std::vector<std::string> PinLines(const std::string& url_text, const HttpSettings& settings,
                                  const CurlCallbackContext& c, long proxy_port) {
  std::vector<std::string> lines = CurlResolveLines(strings::to_wide_utf8(url_text), settings, c.proxyResolvesTarget);
  if (!c.proxyHost.empty() && !IsAddressLiteral(c.proxyHost)) {
    const auto addresses = LookUpOnMachine(strings::to_wide_utf8(c.proxyHost));
    std::string line = c.proxyHost + ":" + std::to_string(proxy_port) + ":";
    for (std::size_t i = 0; i < addresses.size(); ++i) line += (i ? "," : "") + addresses[i];
    if (!addresses.empty()) lines.push_back(line);
  }
  return lines;
}

std::string ReasonPhrase(const std::string& status_line) {
  const auto first = status_line.find(' ');
  if (first == std::string::npos) return {};
  const auto second = status_line.find(' ', first + 1);
  return second == std::string::npos ? std::string() : status_line.substr(second + 1);
}

// One attempt, with or without the proxy.
CurlStatus Attempt(CurlTransferContext& context, HttpRequest& request, IOutputStream* output, IInputStream* body,
                   const HttpHeaders& extra, bool use_proxy) {
  const HttpSettings& settings = *context.settings;
  CurlHandle& handle = *context.handle;
  Options set(handle.easy);
  CurlCallbackContext c;
  c.transfer = &context;
  c.output = output;
  c.body = body;
  c.maxSize = settings.maxResponseSize;
  c.headers = request.responseHeaders.get();
  c.cancellation = request.cancellation.get();
  c.host = request.url.host;
  c.pinning = request.url.scheme == "https" && context.validator && *context.validator;
  handle.pinningFailed = false;
  handle.pinningError = 0;
  handle.errorBuffer[0] = '\0';

  const std::string url_text = request.url.ToString();
  set(CURLOPT_FAILONERROR, 0L);
  set(CURLOPT_SSL_VERIFYPEER, settings.verifyPeer ? 1L : 0L);
  set(CURLOPT_SSL_VERIFYHOST, settings.verifyHost ? 2L : 0L);
  static const bool tls12_possible = environment::os_version::is_windows7_or_later(1);
  if (settings.requireTls12 && tls12_possible) set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_SSL_OPTIONS, (settings.flags & HttpSettings::FlagCheckRevocation) ? 0L : static_cast<long>(CURLSSLOPT_NO_REVOKE));
  // The machine's trusted roots, for the server and for an HTTPS proxy.
  const std::string roots = platform::trusted_roots_pem();
  curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
  if (!roots.empty()) {
    set(CURLOPT_CAINFO_BLOB, &blob);
    set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
  }
  set(CURLOPT_FOLLOWLOCATION, settings.followRedirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, 10L);

  HttpHeaders added = extra;
  if (body) {
    set(CURLOPT_READFUNCTION, &OnCurlRead);
    set(CURLOPT_READDATA, &c);
    set(CURLOPT_SEEKFUNCTION, &OnCurlSeek);
    set(CURLOPT_SEEKDATA, &c);
    const std::uint64_t size = body->Size();
    if (size == k_unknown_size) {
      added.Set("Transfer-Encoding", "chunked");
      added.Set("Expect", "");
    } else {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
      set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
      if (settings.flags & HttpSettings::FlagNoExpect) added.Set("Expect", "");
    }
  } else {
    set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    set(CURLOPT_READDATA, static_cast<void*>(nullptr));
    set(CURLOPT_SEEKFUNCTION, static_cast<curl_seek_callback>(nullptr));
    set(CURLOPT_SEEKDATA, static_cast<void*>(nullptr));
    // A PATCH carries its body in memory.
    if (request.method != HttpMethod::Patch || !request.body) set(CURLOPT_POSTFIELDSIZE, 0L);
  }
  SetUpProxy(set, *context.proxy, url_text, request.url, use_proxy, c);
  // Only the web, in the first request and in every redirect.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  switch (settings.httpVersion) {
    case 0x100: set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)); break;
    case 0x101: set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)); break;
    case 0x200: set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0)); break;
    default: throw exceptions::error(-1, k_unsupported_http_version);
  }
  set(CURLOPT_USERAGENT, strings::to_narrow_utf8(settings.userAgent));
  const bool own_timeout = request.timeout.count() > 0 && request.timeout < settings.timeout;
  set(CURLOPT_TIMEOUT_MS, static_cast<long>((own_timeout ? request.timeout : settings.timeout).count()));
  if (settings.authScheme != HttpSettings::AuthNone) {
    set(CURLOPT_HTTPAUTH, AuthMask(settings.authScheme));
    set(CURLOPT_USERNAME, strings::to_narrow_utf8(settings.userName));
    set(CURLOPT_PASSWORD, strings::to_narrow_utf8(settings.password));
  }
  void* pins = SetResolveList(handle.easy, PinLines(url_text, settings, c, context.proxy->Port));
  struct PinRelease {
    CurlHandle& handle;
    void* list;
    ~PinRelease() { ReleaseResolveList(handle.easy, list); }
  } release_pins{handle, pins};
  set(CURLOPT_RESOLVER_START_FUNCTION, &OnCurlResolverStart);
  platform::route_curl_connections(handle.easy);
  set(CURLOPT_RESOLVER_START_DATA, &c);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
  set(CURLOPT_LOW_SPEED_LIMIT, 10L);
  // The setting counts seconds, as libcurl does.
  set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedTime.count()));

  Slist lines;
  const std::shared_ptr<const HttpHeaders>& own = request.requestHeaders;
  static const char* const fixed[][2] = {{"Accept", "Accept:"},
                                         {"Accept-Encoding", "Accept-Encoding:"},
                                         {"Connection", "Connection: Keep-Alive"},
                                         {"Content-Type", "Content-Type:"},
                                         {"Expect", "Expect:"}};
  for (const auto& [name, line] : fixed) {
    if (own && !own->Find(name).first.empty()) continue;
    if (!added.Find(name).first.empty()) continue;
    Append(lines, line);
  }
  for (const auto& line : added.ToLines()) {
    // An empty value goes as "Name;", which libcurl sends as the header without a value.
    Append(lines, line.back() == ' ' ? line.substr(0, line.size() - 2) + ";" : line);
  }
  if (own) {
    for (const auto& line : own->LinesNotIn(added)) Append(lines, line);
  }
  set(CURLOPT_HTTPHEADER, lines.get());
  const std::string encoding = own ? own->Find("Accept-Encoding").second : std::string();
  set(CURLOPT_ACCEPT_ENCODING, encoding);

  if (c.headers) c.headers->Clear();
  set(CURLOPT_HEADERFUNCTION, &OnCurlHeader);
  set(CURLOPT_HEADERDATA, &c);
  if (output) {
    set(CURLOPT_NOBODY, 0L);
    set(CURLOPT_WRITEFUNCTION, &OnCurlWrite);
    set(CURLOPT_WRITEDATA, &c);
  } else {
    set(CURLOPT_NOBODY, 1L);
  }
  set(CURLOPT_XFERINFOFUNCTION, &OnCurlProgress);
  set(CURLOPT_XFERINFODATA, &c);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PREREQFUNCTION, &OnCurlPrerequest);
  set(CURLOPT_PREREQDATA, &c);
  set(CURLOPT_URL, url_text);

  if (context.pre && *context.pre) (*context.pre)(handle.easy);
  void* easy = handle.easy;
  const int result = RunCurlTransfer(easy, strings::to_wide_utf8(url_text), settings.ipVersion, &c.lookupsAllowed);
  handle.easy = static_cast<CURL*>(easy);
  curl_easy_setopt(handle.easy, CURLOPT_HTTPHEADER, nullptr);
  if (result != CURLE_OK) {
    if (handle.pinningFailed) throw CertificatePinningFailed(handle.pinningError);
    handle.errorBuffer[CURL_ERROR_SIZE] = '\0';
    char* effective = nullptr;
    curl_easy_getinfo(handle.easy, CURLINFO_EFFECTIVE_URL, &effective);
    // libcurl's note on a stop of our own adds nothing to the code's text.
    std::string extra_text = c.overMaxSize ? std::string() : std::string(handle.errorBuffer);
    if (c.otherHostRefused) extra_text = "A redirect to another host is not followed while the certificate is pinned.";
    throw CurlException(effective ? "CURL request failed (" + std::string(effective) + ")." : "CURL request failed.",
                        result, extra_text);
  }
  if (context.post && *context.post) (*context.post)(handle.easy);

  CurlStatus status;
  long code = 0;
  status.code = curl_easy_getinfo(handle.easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK ? static_cast<std::int32_t>(code) : -1;
  status.text = ReasonPhrase(c.statusLine);
  request.serverAddress.clear();
  char* ip = nullptr;
  if (curl_easy_getinfo(handle.easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) {
    request.serverAddress = strings::to_wide_utf8(ip);
  }
  return status;
}

}  // namespace

CurlStatus RunCommonTransfer(CurlTransferContext& context, HttpRequest& request, IOutputStream* output,
                             IInputStream* body, HttpHeaders& extra) {
  const ProxySettings& proxy = *context.proxy;
  const bool use_proxy = proxy.ProxyType != 0 || proxy.AutomaticEnabled;
  const auto result = RunWithProxyFallback(request, use_proxy, proxy.Fallback, [&](bool with_proxy) {
    const CurlStatus s = Attempt(context, request, output, body, extra, with_proxy);
    return HttpMessageHandler::Result{s.code, s.text, {}};
  });
  return {result.statusCode, result.statusText};
}

}  // namespace plx::net
