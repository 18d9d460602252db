// The inside of the libcurl message handler (curl_message_handler.h): the easy handle holder and its hint, the
// exception, the state of one Perform and of one transfer, the per-method preparation and the common transfer.
//
// Threading: everything here belongs to the one thread that runs the Perform.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "net/http/curl/curl_message_handler.h"
#include "net/http/messages/http_request.h"

namespace plx::net {

class CurlException : public exceptions::error {
 public:
  // The text: `message` (or "CURL failed."), " CURL error code: <code>.", libcurl's text of the code, and
  // `extra` when it is not empty.
  CurlException(const std::string& message, int code, const std::string& extra = {});
  int CurlCode() const noexcept { return code(); }
};

// An easy handle with its error buffer; the global initialisation lives as long as it does.
class CurlHandle {
 public:
  // Throws CurlException "curl_easy_init failed." (code 2).
  CurlHandle();
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  // May be replaced by the transfer run (a duplicate after the DNS-over-HTTPS retry).
  CURL* easy = nullptr;
  char errorBuffer[CURL_ERROR_SIZE + 1] = {};
  bool pinningFailed = false;
  std::uint32_t pinningError = 0;

 private:
  std::shared_ptr<void> init_;
};

class CurlMessageHandlerHint : public HttpMessageHandlerHint {
 public:
  explicit CurlMessageHandlerHint(std::shared_ptr<CurlHandle> handle) : handle_(std::move(handle)) {}
  // The handle, leaving the hint empty.
  std::shared_ptr<CurlHandle> Take();

 private:
  tasklib::atomic_shared_ptr<CurlHandle> handle_;
};

// What one Perform works with, copied from the handler at its start.
struct CurlTransferContext {
  std::shared_ptr<CurlHandle> handle;
  std::shared_ptr<const ProxySettings> proxy;
  std::shared_ptr<const HttpSettings> settings;
  std::shared_ptr<const CertificateValidator> validator;
  std::shared_ptr<const CurlMessageHandler::Hook> pre;
  std::shared_ptr<const CurlMessageHandler::Hook> post;
};

// What the callbacks of one transfer see.
struct CurlCallbackContext {
  CurlTransferContext* transfer = nullptr;
  IOutputStream* output = nullptr;
  IInputStream* body = nullptr;
  std::uint64_t maxSize = 0;
  std::uint64_t received = 0;
  bool overMaxSize = false;  // the write callback stopped the transfer
  std::string statusLine;
  HttpHeaders* headers = nullptr;
  tasklib::cancellation_ifc* cancellation = nullptr;
  // The pin: the host the first request went to, and the TLS connection last judged.
  std::string host;
  bool pinning = false;
  const void* checkedConnection = nullptr;
  bool otherHostRefused = false;
  // libcurl may look a name up only during the DNS-over-HTTPS retry, or for an address literal.
  bool lookupsAllowed = false;
  std::string proxyHost;  // empty: no proxy
  bool proxyResolvesTarget = false;
};

struct CurlStatus {
  std::int32_t code = 0;
  std::string text;
};

// The output stream that takes a body nobody wants: it keeps nothing and has no size.
IOutputStream& DiscardStream();

// Dispatches by method; the per-method options come after every option of the handle was reset.
CurlStatus PerformByCurl(CurlTransferContext& context, HttpRequest& request);

// The options every method shares, then the transfer (with the proxy fallback); `extra` holds the headers the
// method added. Raises the failure.
CurlStatus RunCommonTransfer(CurlTransferContext& context, HttpRequest& request, IOutputStream* output,
                             IInputStream* body, HttpHeaders& extra);

// libcurl's callbacks over a CurlCallbackContext.
std::size_t OnCurlHeader(char* data, std::size_t size, std::size_t count, void* context);
std::size_t OnCurlWrite(char* data, std::size_t size, std::size_t count, void* context);
std::size_t OnCurlRead(char* buffer, std::size_t size, std::size_t count, void* context);
int OnCurlSeek(void* context, curl_off_t offset, int origin);
int OnCurlProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
// Before each request goes out on its connection: the pin and the host of a redirect.
int OnCurlPrerequest(void* context, char* conn_primary_ip, char* conn_local_ip, int conn_primary_port,
                     int conn_local_port);
// Refuses every lookup of libcurl's own while the names are pinned.
int OnCurlResolverStart(void* resolver_state, void* reserved, void* context);

}  // namespace plx::net
