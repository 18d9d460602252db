// The easy handle holder, its hint, the exception and the discard stream of the libcurl message handler.
#include <string>

#include "net/http/curl/curl_handler_parts.h"
#include "net/http/transfer/curl_http.h"

namespace plx::net {

namespace {

std::string ExceptionText(const std::string& message, int code, const std::string& extra) {
  std::string text = message.empty() ? "CURL failed." : message;
  text += " CURL error code: " + std::to_string(code) + ".";
  if (const char* described = curl_easy_strerror(static_cast<CURLcode>(code)); described && *described) {
    text += " " + std::string(described) + ".";
  }
  if (!extra.empty()) text += " " + extra;
  return text;
}

class Discard : public IOutputStream {
 public:
  void SetSizeHint(std::uint64_t) override {}
  std::uint64_t Write(const void*, std::uint64_t count) override { return count; }
  std::uint64_t Size() override { return k_unknown_size; }
};

}  // namespace

CurlException::CurlException(const std::string& message, int code, const std::string& extra)
    : exceptions::error(code, ExceptionText(message, code, extra).c_str()) {}

CurlHandle::CurlHandle() : init_(CurlSafeGlobalInit::Acquire()) {
  easy = curl_easy_init();
  if (!easy) throw CurlException("curl_easy_init failed.", CURLE_FAILED_INIT);
}

CurlHandle::~CurlHandle() { curl_easy_cleanup(easy); }

std::shared_ptr<CurlHandle> CurlMessageHandlerHint::Take() {
  std::shared_ptr<CurlHandle> held = handle_.load();
  while (held && !handle_.compare_exchange(held, nullptr)) {
  }
  return held;
}

IOutputStream& DiscardStream() {
  static Discard* stream = new Discard();
  return *stream;
}

}  // namespace plx::net
