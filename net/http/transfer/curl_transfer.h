// The inside of the plain HTTP transfer object (curl_http.h): its libcurl handle (kept or one per transfer),
// the options of one transfer, the callbacks and what the last transfer left (server address, certificate
// verdict and chain).
//
// Threading: Run takes the kept handle's lock; the cancel flag may be set from any thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/http/proxy/proxy_settings.h"
#include "net/http/transfer/output_streams.h"
#include "net/http/transfer/request_options.h"

namespace plx::http {

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

class CurlTransfer {
 public:
  CurlTransfer(const ProxySettings& proxy, const RequestOptions& options, bool keep);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  bool Ready() const;
  std::uint32_t Run(const std::string& url, IOutputStream* out, std::uint32_t* status,
                    std::vector<std::string>* headers, const std::string* body, bool post, std::uint16_t port);

  std::string server_address;
  std::int32_t policy = static_cast<std::int32_t>(0x80004005);  // E_FAIL until a chain was judged
  std::vector<std::vector<std::uint8_t>> chain;
  std::atomic<bool> cancel{false};

 private:
  struct Context {
    CurlTransfer* transfer = nullptr;
    IOutputStream* out = nullptr;
    const std::string* body = nullptr;
    std::size_t body_position = 0;
    std::vector<std::string> lines;
    bool clear_next = false;
    std::uint32_t write_error = 0;
    bool max_size_stop = false;
    bool cancelled = false;
    bool exception = false;
    bool captured = false;
    bool lookups_allowed = false;
    std::string host;
    void* easy = nullptr;
    curl_off_t done = 0;
    curl_off_t total = 0;
  };

  std::uint32_t Perform(void*& easy, Context& c, const std::string& url, std::uint16_t port,
                        std::vector<std::string>* headers, std::uint32_t* status);
  // Resolves the host against the fallback DNS servers and pins what came; false when the list cannot grow.
  bool PinFromFallbackServers(CURL* easy, Context& c, std::uint16_t port,
                              CurlSlist& pins);
  // Once per transfer, at the first callback after the TLS handshake: the server's chain and its verdict.
  void Capture(Context& c);

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* context);
  static int OnSeek(void* context, curl_off_t offset, int origin);
  static int OnProgress(void* context, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
  static int OnResolverStart(void*, void*, void* context);

  const ProxySettings& proxy_;
  const RequestOptions& options_;
  bool keep_;
  void* kept_ = nullptr;
  std::mutex lock_;
  std::shared_ptr<void> init_;
};

}  // namespace plx::http
