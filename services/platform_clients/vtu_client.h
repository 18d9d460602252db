// The client of the Vtu product-update service: product discovery, product ids, product properties,
// messages to a product, clickstream events and a subscription to changes. Every failure is an exception:
// RpcCallFailed with the operation's status line or argument list, a runtime error for a subscription the
// service did not open.
//
// Threading: no lock; operations may run on several threads over the one binding. The token handler of
// queryProductIds runs on the caller's thread; the discovery callback and the subscription handlers run on
// the operation's worker thread and must neither release their operation nor throw.
#pragma once

#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "services/platform_clients/rpc_binding.h"

namespace pxp::rpc {

class IEngineClient {
 public:
  using Tokens = std::istream_iterator<std::string>;
  using TokenHandler = std::function<void(Tokens begin, Tokens end)>;
  using Callback = std::function<void()>;

  virtual ~IEngineClient() = default;
  virtual std::shared_ptr<IDisposable> discoverProducts(Callback callback, const char* text) = 0;
  virtual void queryProductIds(const TokenHandler& handler) = 0;
  virtual std::string queryProductProperty(const char* product_id, const char* property_name) = 0;
  virtual std::string queryProductProperties(const char* product_id) = 0;
  virtual std::string queryProductProperties() = 0;
  virtual void updateProductProperty(const char* product_id, const char* property_name,
                                     const char* property_value) = 0;
  virtual void sendProductMessage(const char* product_id, const char* message) = 0;
  virtual void sendClickstreamEvent(const char* event_id, const char* parameters) = 0;
  virtual std::shared_ptr<IDisposable> subscribe(TokenHandler handler, Callback fail_handler) = 0;
};

class VtuClient final : public IEngineClient {
 public:
  // Binds over "ncalrpc" without a call (RpcClientBindingFailed).
  VtuClient();

  // `text` (null: empty) must stay valid until the operation has ended or been released.
  std::shared_ptr<IDisposable> discoverProducts(Callback callback, const char* text) override;
  // The handler receives the white-space-separated ids of the service's answer, also when there are none; an
  // empty handler throws std::bad_function_call after the call.
  void queryProductIds(const TokenHandler& handler) override;
  std::string queryProductProperty(const char* product_id, const char* property_name) override;
  std::string queryProductProperties(const char* product_id) override;
  std::string queryProductProperties() override;
  void updateProductProperty(const char* product_id, const char* property_name,
                             const char* property_value) override;
  // A null product id is sent as the empty one.
  void sendProductMessage(const char* product_id, const char* message) override;
  // Null parameters are sent as the empty text; the event id must be present and not empty.
  void sendClickstreamEvent(const char* event_id, const char* parameters) override;
  std::shared_ptr<IDisposable> subscribe(TokenHandler handler, Callback fail_handler) override;

 private:
  binding_owner binding_;
};

// Hands the white-space-separated tokens of `text` to `handler` (begin, end).
void HandTokens(const std::string& text, const IEngineClient::TokenHandler& handler);

}  // namespace pxp::rpc
