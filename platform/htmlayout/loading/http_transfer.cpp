// The engine's GET of one http or https URL over libcurl.
#include "platform/htmlayout/loading/http_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <vector>

#include "platform/base/wide.h"
#include "platform/crypto/trusted_roots.h"
#include "platform/network/detail/host_sockets.h"
#include "platform/network/detail/name_resolution.h"
#include "platform/network/sockets/curl_routing.h"

namespace plx::htmlayout {

namespace {

using platform::detail::net_endpoint;

// Fetches an http or https address with libcurl, one request per hop. run_http_transfer splits the
// URL, asks the machine's resolver for the host's addresses, hands them to libcurl and performs
// the GET; a redirect sends the next address through the same steps. The sink is shared by both
// callbacks: on_body fills it and on_progress polls its stop flag. Each hop gets a new sink, so a
// redirect's body never mixes with the final one. The URL helpers work on text and open no
// connection.
struct body_sink {
  std::string body;
  std::size_t max = 0;
  // Tells a body cut at the limit, which is kept, from a transfer that failed: libcurl reports a
  // write error for both.
  bool over = false;
  const std::atomic<bool>* cancelled = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<body_sink*>(user);
  const std::size_t n = size * count;
  // With max 10 and 8 bytes held, a piece of 5 appends 2 and stops; a body of exactly 10 passes.
  // The body never grows beyond max, so the subtraction below cannot wrap.
  if (sink.body.size() + n > sink.max) {
    sink.body.append(data, sink.max - sink.body.size());
    sink.over = true;
    return 0;  // ends the transfer: nothing past the limit is read
  }
  sink.body.append(data, n);
  return n;
}

// A nonzero return makes libcurl abort, which is how a stop word set on another thread ends a
// transfer already running.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<body_sink*>(user)->cancelled->load() ? 1 : 0;
}

struct url_parts {
  std::string scheme;
  std::string host;
  long port = 0;
};

// The scheme, host and port of an absolute URL; false when libcurl's parser refuses it.
bool split_url(const std::string& url, url_parts* out) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  // Copies one part and frees libcurl's string. After a first failure ok stays false, so later
  // calls fetch nothing and curl_free gets null, which it accepts.
  auto part = [&](CURLUPart which, unsigned flags, std::string* into) {
    char* text = nullptr;
    if (ok && curl_url_get(u, which, &text, flags) == CURLUE_OK && text) {
      *into = text;
    } else {
      ok = false;
    }
    curl_free(text);
  };
  std::string port;
  part(CURLUPART_SCHEME, 0, &out->scheme);
  part(CURLUPART_HOST, 0, &out->host);
  // The flag supplies the scheme's own port when the URL names none: 443 for https.
  part(CURLUPART_PORT, CURLU_DEFAULT_PORT, &port);
  curl_url_cleanup(u);
  // At most five characters reach std::stol, so the number cannot overflow a long.
  if (!ok || port.empty() || port.size() > 5) return false;
  out->port = std::stol(port);
  return true;
}

// libcurl's resolve entry for a host the machine knows ("name:port:a,[b]"), empty for an address literal;
// false when the machine has no address for it.
bool machine_resolve_entry(const url_parts& parts, std::string* entry) {
  entry->clear();
  net_endpoint literal;
  // A literal leaves the entry empty, and the caller then sets no resolve list.
  if (parts.host.front() == '[' || platform::detail::parse_any_address(parts.host, &literal)) return true;
  std::vector<net_endpoint> addresses;
  if (platform::detail::resolve_machine_name(parts.host, 0, &addresses) != 0 || addresses.empty()) return false;
  *entry = parts.host + ":" + std::to_string(parts.port) + ":";
  // Port 80 and two addresses give "name:80:first,second". Colons separate the fields, so an
  // address of family 23 goes in brackets.
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const std::string text = platform::detail::format_address(addresses[i]);
    *entry += (i ? "," : "") + (addresses[i].family == 23 ? "[" + text + "]" : text);
  }
  return true;
}

// Other 3xx answers, such as 304, are not followed and end as a status without data.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool is_network_url(const std::wstring& url) {
  // Only the URL's letters are folded, so the prefix must be given in lower case. The length check
  // keeps url[i] in range.
  auto starts = [&](std::wstring_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (static_cast<wchar_t>(std::towlower(url[i])) != prefix[i]) return false;
    return true;
  };
  return starts(L"http://") || starts(L"https://");
}

std::wstring resolve_reference(const std::wstring& base, const std::wstring& reference) {
  if (reference.empty() || !is_network_url(base)) return reference;
  // A reference that names a scheme (letters, digits, "+", "-", "." before a colon) stands as written.
  const std::size_t colon = reference.find(L':');
  // "mailto:x" has only scheme characters before its colon and is returned unchanged; "a/b:c" has
  // a slash there and is resolved as a path.
  if (colon != std::wstring::npos && colon > 0 && std::iswalpha(reference[0]) &&
      std::all_of(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](wchar_t c) { return std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.'; }))
    return reference;
  CURLU* u = curl_url();
  if (!u) return reference;
  // Stays the answer if any libcurl call below fails.
  std::wstring resolved = reference;
  char* text = nullptr;
  // Set on a handle that holds the base, a relative URL is resolved against it (RFC 3986).
  if (curl_url_set(u, CURLUPART_URL, platform::to_utf8(base).c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, platform::to_utf8(reference).c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
    resolved = platform::from_utf8(text);
  curl_free(text);
  curl_url_cleanup(u);
  return resolved;
}

transfer_result run_http_transfer(const std::string& first_url, const transfer_limits& limits,
                                  const std::atomic<bool>& cancelled) {
  // A function static: the setup runs once, concurrent first callers wait for it, and a failure is
  // remembered for later transfers.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return {};
  using clock = std::chrono::steady_clock;
  // Fixed before the first hop, so all hops share it: of 30000 ms, a first hop taking 20000 leaves
  // 10000 for the rest.
  const clock::time_point deadline =
      limits.real_deadline_ms > 0 ? clock::now() + std::chrono::milliseconds(limits.real_deadline_ms)
                                  : clock::time_point::max();
  const std::string roots = platform::trusted_roots_pem();
  std::string url = first_url;
  // Hop 0 is the first request, so a limit of 10 redirects allows 11 requests.
  for (int hop = 0; hop <= k_max_redirects; ++hop) {
    url_parts parts;
    if (!split_url(url, &parts) || (parts.scheme != "http" && parts.scheme != "https")) return {};
    if (parts.scheme == "https" && roots.empty()) return {};  // nothing to trust: never the host's own store
    std::string entry;
    if (!machine_resolve_entry(parts, &entry)) return {};
    long remaining_ms = 0;
    if (deadline != clock::time_point::max()) {
      remaining_ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count());
      // A spent allowance must end here, since 0 passed on would mean no time limit.
      if (remaining_ms <= 0) return {};
    }

    CURL* easy = curl_easy_init();
    if (!easy) return {};
    // libcurl keeps the pointer without copying the list, so it is freed only after the handle.
    curl_slist* resolve = entry.empty() ? nullptr : curl_slist_append(nullptr, entry.c_str());
    body_sink sink;
    sink.max = limits.max_body;
    sink.cancelled = &cancelled;
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Transfers run on worker threads, where libcurl's signal-based timeouts do not belong.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is checked and resolved here
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Null clears the CA paths libcurl was built with, leaving the blob as the source of roots.
    curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    if (!roots.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    if (resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    platform::route_curl_connections(easy);
    if (remaining_ms > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, remaining_ms);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &sink);
    // libcurl calls the progress function only with this at 0; otherwise a cancel would go
    // unnoticed during the transfer.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string next;
    if (code == CURLE_OK && is_redirect(status)) {
      // The string belongs to the handle, so it is copied into next before the cleanup. libcurl
      // has already made it absolute.
      char* location = nullptr;
      if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) next = location;
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(resolve);

    if (cancelled.load()) return {};
    // A write error passes only when on_body stopped at the limit; the cut body is then the data.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.over)) return {};
    if (!next.empty()) {
      url = next;
      continue;
    }
    transfer_result result;
    result.url = url;
    // Any 2xx is reported as 200, so a 204 gives 200 with empty but present data. A 404 keeps its
    // number and has no data.
    if (status >= 200 && status < 300) {
      result.status = 200;
      result.data = std::move(sink.body);
    } else if (status > 0) {
      result.status = static_cast<UINT>(status);
    }
    return result;
  }
  return {};  // too many redirects
}

}  // namespace plx::htmlayout
