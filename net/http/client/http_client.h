// The HTTP client of the engine and its modules: hands each request to its message handler on a task of the
// task library's global processor and returns the task, whose value is the response (every HTTP status is a
// value; failures are the handler's exceptions, rethrown to whoever takes the value). Without a handler of its
// own the client uses the asynchronous WinHTTP handler. Destroying a client cancels its tasks and waits until
// every one has ended.
//
// Threading: any thread may call PerformAsync and the accessors at any time; the handler pointer is read
// under the task library's lock for atomic shared pointers, so a change applies to requests started afterwards.
#pragma once

#include <memory>

#include "net/http/messages/message_handler.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::net {

class HttpClient {
 public:
  explicit HttpClient(std::shared_ptr<HttpMessageHandler> handler = nullptr);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  tasklib::task<HttpResponse> PerformAsync(std::shared_ptr<HttpRequest> request,
                                           std::shared_ptr<HttpMessageHandlerHint> hint = nullptr);

  void SetSettings(std::shared_ptr<const HttpSettings> settings);
  std::shared_ptr<const HttpSettings> GetSettings() const;
  void SetProxySettings(std::shared_ptr<const ProxySettings> proxy);
  void SetCertificateValidator(CertificateValidator validator);
  std::shared_ptr<HttpMessageHandler> GetHandler() const { return handler_.load(); }
  // Cancels every transfer in flight and every one started later (the container closes, once).
  void CancelAll();

  // The process-wide client with the default handler (made on first use, gone among the exit actions).
  static HttpClient& Instance();

 private:
  tasklib::atomic_shared_ptr<HttpMessageHandler> handler_;
  std::shared_ptr<tasklib::task_container> tasks_;
};

}  // namespace plx::net
