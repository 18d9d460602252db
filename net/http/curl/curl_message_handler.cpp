// Perform and the per-method preparation of the libcurl message handler (see curl_message_handler.h).
#include "net/http/curl/curl_message_handler.h"

#include <ctime>
#include <vector>

#include "net/http/curl/curl_handler_parts.h"

namespace plx::net {

namespace {

// curl_easy_setopt is variadic and reads these options as a long, so the value passes through a
// long parameter. A nonzero CURLcode means the option was not taken and ends the request with a
// CurlException.
void Set(CURL* easy, CURLoption option, long value) {
  if (const CURLcode c = curl_easy_setopt(easy, option, value)) throw CurlException({}, c);
}

// Formats UTC seconds as an HTTP date: 86400 gives "Fri, 02 Jan 1970 00:00:00 GMT" in the C
// locale. A time gmtime_r cannot convert gives an empty string, and PerformGet then sends no
// condition.
std::string HttpDate(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (!gmtime_r(&t, &utc)) return {};
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(text, n);
}

// GET and HEAD: the condition, the resume offset of what the stream already holds, the file time.
CurlStatus PerformGet(CurlTransferContext& context, HttpRequest& request, IOutputStream* output) {
  CURL* easy = context.handle->easy;
  Set(easy, CURLOPT_POST, 0L);
  Set(easy, CURLOPT_UPLOAD, 0L);
  Set(easy, CURLOPT_FILETIME, 1L);
  auto extra = HttpHeaders::Create();
  if (request.conditionTime != 0) {
    if (const std::string date = HttpDate(request.conditionTime); !date.empty()) extra->Set("If-Modified-Since", date);
  }
  if (output) {
    // The discard stream (and any stream without a size) asks for no range.
    const std::uint64_t held = output->Size();
    if (held != 0 && held != k_unknown_size) {
      // CURLOPT_RESUME_FROM takes a long, which may have only 32 bits, so larger offsets go
      // through the curl_off_t option. 1000 held bytes ask for "bytes=1000-"; 3000000000 take the
      // other branch.
      if (held <= 0x7FFFFFFFu) {
        Set(easy, CURLOPT_RESUME_FROM, static_cast<long>(held));
      } else if (const CURLcode c = curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(held))) {
        throw CurlException({}, c);
      }
    }
  }
  const CurlStatus status = RunCommonTransfer(context, request, output, nullptr, *extra);
  long filetime = -1;
  // The handle is read from the context again because the transfer can replace it with a
  // duplicate, which leaves the local easy pointing at the earlier one. The result overwrites the
  // condition the caller passed in; -1 means the file time is unknown.
  if (curl_easy_getinfo(context.handle->easy, CURLINFO_FILETIME, &filetime) != CURLE_OK) filetime = -1;
  request.conditionTime = filetime;
  return status;
}

}  // namespace

CurlStatus PerformByCurl(CurlTransferContext& context, HttpRequest& request) {
  // Re-parsed from its text form, as every transfer sees it.
  request.url = Url::FromUtf8String(request.url.ToString().c_str());
  CurlHandle& handle = *context.handle;
  // A reused handle keeps its connections and caches, never an earlier method, body or range.
  curl_easy_reset(handle.easy);
  handle.errorBuffer[0] = '\0';
  // curl_easy_reset also forgets the error buffer, so it is set again before any option that can
  // fail. Clearing it first keeps an earlier transfer's message from being read as this one's.
  if (const CURLcode c = curl_easy_setopt(handle.easy, CURLOPT_ERRORBUFFER, handle.errorBuffer)) {
    throw CurlException({}, c);
  }
  CURL* easy = handle.easy;
  IOutputStream* output = request.output ? request.output.get() : &DiscardStream();
  IInputStream* body = request.body.get();
  auto extra = HttpHeaders::Create();
  switch (request.method) {
    case HttpMethod::Delete:
      // CURLOPT_CUSTOMREQUEST changes only the method's name; the transfer otherwise runs like a
      // GET, and a body in the request is not passed on.
      if (const CURLcode c = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE")) throw CurlException({}, c);
      Set(easy, CURLOPT_POST, 0L);
      Set(easy, CURLOPT_UPLOAD, 0L);
      return RunCommonTransfer(context, request, output, nullptr, *extra);
    case HttpMethod::Get:
      return PerformGet(context, request, output);
    case HttpMethod::Head:
      return PerformGet(context, request, nullptr);
    case HttpMethod::Post:
      Set(easy, CURLOPT_POST, 1L);
      Set(easy, CURLOPT_FILETIME, 0L);
      return RunCommonTransfer(context, request, output, body, *extra);
    case HttpMethod::Put:
      Set(easy, CURLOPT_POST, 0L);
      Set(easy, CURLOPT_UPLOAD, 1L);
      Set(easy, CURLOPT_FILETIME, 0L);
      return RunCommonTransfer(context, request, output, body, *extra);
    case HttpMethod::Patch: {
      if (const CURLcode c = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PATCH")) throw CurlException({}, c);
      Set(easy, CURLOPT_UPLOAD, 0L);
      std::vector<char> held;
      if (body) {
        const std::uint64_t size = body->Size();
        // The body is copied whole before the transfer, so its length must be known and reading
        // must start at its first byte.
        if (size == k_unknown_size || body->Seek(0, 0) != 0) {
          throw exceptions::error(-1, "plx::net::PerformByCurl: a PATCH body must have a size and seek");
        }
        // Grows with what the stream gives, never with what it announced alone.
        char piece[65536];
        while (held.size() < size) {
          // Asks for no more than is still due: a body of 70000 bytes is read as at most 65536 and
          // then the rest. A stream that ends early leaves a shorter body, and the size given to
          // libcurl is the one really held.
          const std::uint64_t n = body->Read(piece, std::min<std::uint64_t>(sizeof piece, size - held.size()));
          if (n == 0) break;
          held.insert(held.end(), piece, piece + n);
        }
        // The size has to be set before the copy: CURLOPT_COPYPOSTFIELDS copies that many bytes at
        // once, and without a size it would look for a terminating zero that held does not have.
        if (const CURLcode c = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(held.size())))
          throw CurlException({}, c);
        if (const CURLcode c = curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, held.data())) throw CurlException({}, c);
      }
      return RunCommonTransfer(context, request, output, nullptr, *extra);
    }
  }
  throw exceptions::error(-1, ("plx::net::PerformByCurl: Http request " +
                               std::to_string(static_cast<std::int32_t>(request.method)) + " is not implemented")
                                  .c_str());
}

HttpMessageHandler::Result CurlMessageHandler::Perform(const std::shared_ptr<HttpRequest>& request,
                                                       const std::shared_ptr<HttpMessageHandlerHint>& hint) {
  CurlTransferContext context;
  // No hint, a hint of another type, or one whose handle was already taken all leave the handle
  // null, and a new one is made below.
  if (auto* own = dynamic_cast<CurlMessageHandlerHint*>(hint.get())) context.handle = own->Take();
  context.pre = pre_.load();
  context.post = post_.load();
  context.validator = GetCertificateValidator();
  context.settings = GetSettings();
  context.proxy = GetProxySettings();
  if (!context.handle) context.handle = std::make_shared<CurlHandle>();
  const CurlStatus status = PerformByCurl(context, *request);
  // Built from the context after the transfer, so the hint carries the handle that was used last.
  // If the transfer throws, no hint is returned and the taken handle is not put back.
  return {status.code, status.text, std::make_shared<CurlMessageHandlerHint>(context.handle)};
}

}  // namespace plx::net
