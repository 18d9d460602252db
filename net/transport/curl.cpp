// The libcurl transport (see curl.h).
#include "net/transport/curl.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "base/log/front_end.h"
#include "net/http/resolution/curl_doh_retry.h"
#include "net/http/resolution/machine_lookup.h"
#include "net/transport/batched_writes.h"
#include "net/transport/response_header_line.h"
#include "net/transport/split_url.h"
#include "net/transport/transfer_outcome.h"
#include "platform/crypto/trusted_roots.h"
#include "platform/network/sockets/curl_routing.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("Curl", "4B1D07C2", line); }

constexpr long k_max_redirects = 16;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

std::string Ansi(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

bool IsHttpUrl(const std::wstring& url) {
  auto starts = [&](const wchar_t* scheme) {
    const std::size_t n = std::wcslen(scheme);
    if (url.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::towlower(url[i]) != static_cast<wint_t>(scheme[i])) return false;
    }
    return true;
  };
  return starts(L"http://") || starts(L"https://");
}

// The URL a "Location" names, resolved against the URL it came from.
std::wstring ResolveLocation(const std::wstring& base, const std::wstring& location) {
  CURLU* url = curl_url();
  std::wstring result = location;
  char* text = nullptr;
  if (url && curl_url_set(url, CURLUPART_URL, platform::to_utf8(base).c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, platform::to_utf8(location).c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    result = platform::from_utf8(text);
  }
  curl_free(text);
  curl_url_cleanup(url);
  return result;
}

// "host:port:a,b", or empty when there is nothing to pin.
std::string PinLine(const std::string& host, std::uint32_t port, const std::vector<std::string>& addresses) {
  if (addresses.empty()) return {};
  std::string line = host + ":" + std::to_string(port) + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) line += (i ? "," : "") + addresses[i];
  return line;
}

}  // namespace

struct Curl::Transfer {
  std::shared_ptr<InStream> in;
  std::shared_ptr<OutStream> out;
  Curl* transport = nullptr;
  ProgressCallback progress;
  Headers headers;             // the lines of every response of the transfer
  Headers last;                // the lines of the latest response only: the redirect and partial rules read these
  std::uint64_t written = 0;   // body bytes taken in this pass
  std::uint32_t asked_from = 0;  // the offset this pass asked for with "Range", 0 for the whole body
  bool body_started = false;     // the first body byte of this pass has come
  bool restarted = false;        // a range request was answered with the whole body, written from the start
  bool expired = false;          // the transport's deadline ended the transfer
  bool skip_body = false;        // this pass's body is a redirect's
  BatchedWrites batch;         // the body on its way into `out`
  bool lookups_allowed = false;  // libcurl may resolve (over DNS over HTTPS) while the retry runs
  bool proxy_is_literal = false;
  std::vector<std::uint8_t> chunk;

  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* context);
  static int OnProgress(void* context, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context);
  // Refuses every lookup of a name: names are pinned. Address literals need none.
  static int OnResolverStart(void*, void*, void* context);
  static void LogWriteFailure();
};

std::size_t Curl::Transfer::OnWrite(char* data, std::size_t size, std::size_t count, void* context) {
  auto* t = static_cast<Transfer*>(context);
  const std::size_t n = size * count;
  if (!t->out) return n;
  if (!t->body_started) {
    t->body_started = true;
    long status = 0;
    curl_easy_getinfo(static_cast<CURL*>(t->transport->holder_.easy), CURLINFO_RESPONSE_CODE, &status);
    // A redirect's body is nobody's content: the stream keeps what it held for the next location.
    t->skip_body = status >= 300 && status < 400;
    // A server without ranges sends the whole body: it replaces what the stream held, and the transfer goes on.
    if (t->asked_from != 0 && status == 200) {
      if (!t->out->Resize(0)) {
        LogWriteFailure();
        return 0;
      }
      t->restarted = true;
    }
  }
  if (t->skip_body) return n;
  if (t->batch.Add(reinterpret_cast<const std::uint8_t*>(data), n)) {
    t->written += n;
    return n;
  }
  LogWriteFailure();
  return 0;
}

void Curl::Transfer::LogWriteFailure() {
  log::Fatal(site(__LINE__), "Unable to write into stream, {}", static_cast<unsigned>(GetLastError()));
}

std::size_t Curl::Transfer::OnRead(char* buffer, std::size_t size, std::size_t count, void* context) {
  auto* t = static_cast<Transfer*>(context);
  const std::size_t room = size * count;
  if (!t->in || !t->in->Read(t->chunk, static_cast<std::uint32_t>(std::min<std::size_t>(room, 0xFFFFFFFFu))))
    return 0;
  const std::size_t n = std::min(room, t->chunk.size());
  std::memcpy(buffer, t->chunk.data(), n);
  return n;
}

int Curl::Transfer::OnProgress(void* context, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(context);
  if (t->progress && total > 0) t->progress(static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(total));
  // libcurl calls here at least once a second, also while nothing arrives.
  if (t->transport->DeadlinePassed()) {
    t->expired = true;
    return 1;
  }
  return 0;
}

std::size_t Curl::Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto* t = static_cast<Transfer*>(context);
  const std::size_t n = size * count;
  const HeaderLine line = ReadHeaderLine(std::string_view(data, n));
  if (IsStatusLine(line)) t->last.clear();
  t->headers[line.name] = line.value;
  t->last[line.name] = line.value;
  std::uint32_t length = 0;
  if (t->out && line.has_colon && line.name == L"Content-Length" && ReadContentLength(line.value, length)) {
    if (!t->batch.Flush()) {
      LogWriteFailure();
      return 0;
    }
    // Only the body that will be kept presizes the stream: a redirect's or an error's length would cut a
    // resumed file.
    bool partial = false, whole = false;
    for (const auto& [key, value] : t->last) {
      if (!value.empty() || key.rfind(L"HTTP/", 0) != 0) continue;
      partial = key.find(L" 206") != std::wstring::npos;
      whole = key.find(L" 200") != std::wstring::npos;
    }
    if (partial) t->out->Resize(t->out->Size() + length);
    if (whole) t->out->Resize(length);
  }
  return n;
}

int Curl::Transfer::OnResolverStart(void*, void*, void* context) {
  auto* t = static_cast<Transfer*>(context);
  if (t->lookups_allowed || t->proxy_is_literal) return 0;
  char* effective = nullptr;
  curl_easy_getinfo(static_cast<CURL*>(t->transport->holder_.easy), CURLINFO_EFFECTIVE_URL, &effective);
  std::wstring host, scheme, path;
  std::uint16_t port = 0;
  SplitUrl(platform::from_utf8(effective ? effective : ""), host, port, scheme, path);
  return net::IsAddressLiteral(platform::to_utf8(host)) ? 0 : 1;
}

std::shared_ptr<HttpBase> Curl::Create() {
  std::shared_ptr<Curl> curl(new Curl());
  std::uint32_t code = 0;
  curl->holder_.global_init = curl_global_init(CURL_GLOBAL_ALL);
  if (curl->holder_.global_init != 0) {
    code = 12000 + static_cast<std::uint32_t>(curl->holder_.global_init);
  } else if (!(curl->holder_.easy = curl_easy_init())) {
    code = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    CURL* easy = curl->holder_.easy;
    platform::route_curl_connections(easy);
    const std::string roots = platform::trusted_roots_pem();
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
    // Only HTTP and HTTPS, redirects included: a file:// URL copies nothing.
    CURLcode c = curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!c) c = curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (!c) c = curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (!c) c = curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 3600000L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 15L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 10L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_MAXREDIRS, k_max_redirects);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::OnRead);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, &Transfer::OnResolverStart);
    if (!c) c = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Fewer, larger reads from the socket than libcurl's 16 KiB default; BatchedWrites gathers the writes.
    if (!c) c = curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    // The machine's roots only, never the host's store.
    if (!c) c = curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    if (!c) c = curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    if (!c && !roots.empty()) c = curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    if (c) code = 12000 + static_cast<std::uint32_t>(c);
  }
  if (code != 0) {
    log::Fatal(site(__LINE__), "Unable to initialize the library ({}, {})", code, curl->ErrorText(code));
    curl.reset();
    SetLastError(code);
    return nullptr;
  }
  SetLastError(0);
  return curl;
}

Curl::~Curl() {
  if (holder_.easy) curl_easy_cleanup(static_cast<CURL*>(holder_.easy));
  if (holder_.global_init == 0) curl_global_cleanup();
}

std::string Curl::ErrorText(std::uint32_t code) const {
  if (code >= 12000 && code <= 12101) {
    const char* text = curl_easy_strerror(static_cast<CURLcode>(code - 12000));
    return text && *text ? text : "?";
  }
  return HttpBase::ErrorText(code);
}

HttpBase::Result Curl::Download(const std::wstring& url, const IpAddress& address, const Headers& headers,
                                const std::shared_ptr<OutStream>& out, const std::shared_ptr<InStream>& in,
                                const ProgressCallback& progress, bool use_proxy) {
  const TransferKind kind = KindOf(out, in);
  const http::ProxySettings& proxy = proxy_settings();
  const bool proxied = use_proxy && proxy.ProxyType != 0 && proxy.ProxyType != 1;
  Transfer t;
  t.in = in;
  t.out = out;
  t.transport = this;
  t.progress = progress;
  t.proxy_is_literal = proxied && net::IsAddressLiteral(proxy.ProxyName);
  std::wstring working = url;
  std::wstring original_host;
  {
    std::wstring scheme, path;
    std::uint16_t port = 0;
    SplitUrl(url, original_host, port, scheme, path);
  }
  std::string note = ResumeNote(0);
  std::uint32_t resumed_at = 0;
  long redirects_left = k_max_redirects;
  CURLcode c = CURLE_OK;
  long status = 0;
  curl_off_t moved = 0;
  std::string primary;
  Slist pins, request_headers;
  for (;;) {
    CURL* easy = static_cast<CURL*>(holder_.easy);
    const std::string target = Ansi(working);
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, in ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, kind == TransferKind::check ? 1L : 0L);
    // A download's redirects are followed below, so that the new host goes through the same resolution and
    // pin; libcurl follows those of checks and uploads itself.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, out ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kind == TransferKind::check ? 3000L : 60000L);
    std::wstring host, scheme, path;
    std::uint16_t port = 0;
    SplitUrl(working, host, port, scheme, path);
    const std::string host_text = platform::to_utf8(host);
    pins.reset();
    auto pin = [&pins](const std::string& line) {
      if (line.empty()) return true;
      curl_slist* grown = curl_slist_append(pins.get(), line.c_str());
      if (!grown) return false;
      pins.release();
      pins.reset(grown);
      return true;
    };
    bool pinned = true;
    if (proxied) {
      curl_easy_setopt(easy, CURLOPT_PROXYTYPE, proxy.ProxyType == 3 ? static_cast<long>(CURLPROXY_SOCKS4)
                                                                     : static_cast<long>(CURLPROXY_HTTP));
      curl_easy_setopt(easy, CURLOPT_PROXY, proxy.ProxyName.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
      if (proxy.Authorization != 0) {
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, proxy.Authorization == 1 ? CURLAUTH_BASIC : CURLAUTH_NTLM);
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.UserName.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.UserPass.c_str());
      }
      if (!t.proxy_is_literal)
        pinned = pin(PinLine(proxy.ProxyName, proxy.Port, net::LookUpOnMachine(platform::from_utf8(proxy.ProxyName))));
    } else {
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
    // Through an HTTP proxy the proxy resolves the target; a SOCKS4 proxy needs its address from us.
    if (IsHttpUrl(working) && (!proxied || proxy.ProxyType == 3)) {
      // The chosen address stands for the URL's own host only; a host a redirect names is resolved here.
      if (address.valid() && platform::iequals(host, original_host)) {
        pinned = pinned && pin(PinLine(host_text, port, {address.ToString()}));
      } else if (!net::IsAddressLiteral(host_text)) {
        pinned = pinned && pin(PinLine(host_text, port, net::LookUpOnMachine(host)));
      }
    }
    if (!pinned) {
      c = CURLE_FAILED_INIT;
      break;
    }
    curl_easy_setopt(easy, CURLOPT_RESOLVE, pins.get());
    request_headers.reset();
    resumed_at = out ? out->Size() : 0;
    Headers lines = headers;
    // Asked in a header of our own: libcurl's resume fails a 200 answer, which here restarts the stream.
    if (resumed_at != 0) lines[L"Range"] = L"bytes=" + std::to_wstring(resumed_at) + L"-";
    for (const auto& [name, value] : lines) {
      curl_slist* grown = curl_slist_append(request_headers.get(), Ansi(name + L": " + value).c_str());
      if (!grown) continue;
      request_headers.release();
      request_headers.reset(grown);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request_headers.get());
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    t.asked_from = resumed_at;
    t.body_started = false;
    t.skip_body = false;
    t.restarted = false;
    note = ResumeNote(resumed_at);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, redirects_left);
    for (const CURLoption data : {CURLOPT_WRITEDATA, CURLOPT_READDATA, CURLOPT_XFERINFODATA, CURLOPT_HEADERDATA,
                                  CURLOPT_RESOLVER_START_DATA}) {
      curl_easy_setopt(easy, data, &t);
    }
    t.written = 0;
    t.batch.Reset(out.get());
    c = curl_easy_perform(easy);
    if (t.expired) c = CURLE_OPERATION_TIMEDOUT;
    // A retry starts over: only a transfer that delivered nothing yet is repeated.
    if (t.written == 0) c = static_cast<CURLcode>(net::RetryOverDnsOverHttps(holder_.easy, c, &t.lookups_allowed));
    easy = static_cast<CURL*>(holder_.easy);
    // What arrived is in the stream before its length is read, on failures too (a resumed file keeps it).
    if (!t.batch.Flush()) {
      Transfer::LogWriteFailure();
      if (c == CURLE_OK || c == CURLE_PARTIAL_FILE) c = CURLE_WRITE_ERROR;
    }
    if (t.restarted) resumed_at = 0;
    // A body cut short of its announced length (CURLE_PARTIAL_FILE) is a failure like any other.
    if (c != CURLE_OK) break;
    char* ip = nullptr;
    long followed = 0;
    CURLcode info = curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
    primary = ip ? ip : "";
    if (!info) info = curl_easy_getinfo(easy, out ? CURLINFO_SIZE_DOWNLOAD_T : CURLINFO_SIZE_UPLOAD_T, &moved);
    if (!info) info = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (!info) info = curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &followed);
    if (info) {
      c = info;
      break;
    }
    redirects_left -= followed;
    if (!out) break;
    if (IsAlreadyComplete(static_cast<std::uint32_t>(status), t.last, resumed_at)) {
      status = 206;
      out->Resize(resumed_at);
      moved = 0;
    }
    const std::wstring* location = status >= 300 && status < 400 ? FindHeader(t.last, L"Location") : nullptr;
    if (!location) break;
    const std::wstring next = ResolveLocation(working, *location);
    if (!IsHttpUrl(next)) break;
    if (redirects_left <= 0) {
      c = CURLE_TOO_MANY_REDIRECTS;
      break;
    }
    --redirects_left;
    working = next;
    curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  }
  CURL* easy = static_cast<CURL*>(holder_.easy);
  curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  pins.reset();
  request_headers.reset();

  Result result;
  const bool transferred = c == CURLE_OK;
  result.status = transferred ? static_cast<std::uint32_t>(status) : 0;
  result.size = out ? out->Size() : in ? in->Size() : 0;
  result.transferred = transferred ? static_cast<std::uint32_t>(moved) : 0;
  result.error = !transferred ? 12000 + static_cast<std::uint32_t>(c)
                 : status >= 200 && status < 300 ? 0
                                                 : k_status_not_ok;
  result.ok = result.error == 0;
  result.headers = std::move(t.headers);
  if (resumed_at != 0 && result.ok) note = ResumeNote(resumed_at, result.size);
  if (t.restarted) log::Notice(site(__LINE__), "'{}' was answered whole to a range request: restarted from empty",
                               platform::to_utf8(url));
  SettleOutStream(out.get(), result.error, resumed_at);
  if (out && result.error != 0) result.size = out->Size();
  LogOutcome(site(__LINE__), kind, url, AddressText(primary, address), result, note, ErrorText(result.error));
  SetLastError(result.error);
  return result;
}

}  // namespace plx::downloader
