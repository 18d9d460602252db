#include "services/platform_clients/vtu_client.h"

#include <sstream>
#include <utility>

#include "services/platform_clients/async_call_processor.h"
#include "services/platform_clients/pxp_exceptions.h"
#include "services/platform_clients/service_interfaces.h"

namespace pxp::rpc {

namespace {

constexpr long k_changes_wait_ms = 10000;
constexpr long k_discovery_wait_ms = 60000;

const unsigned char* in(const char* text) { return reinterpret_cast<const unsigned char*>(text); }
const char* or_empty(const char* text) { return text ? text : ""; }

void check(std::int32_t status, const char* operation) {
  if (status != 0) throwWithStatus<RpcCallFailed>(operation, status);
}

// "invalid parameter" with the operation's argument list: label, value, label, value, ..., then ")\n".
[[noreturn]] void invalid(const char* head, std::initializer_list<std::pair<const char*, const char*>> arguments) {
  RpcCallFailed failure;
  failure << head;
  for (const auto& [label, value] : arguments) failure << label << or_empty(value);
  failure << ")\n";
  throw failure;
}

// One out byte array from a stub, as a text.
template <class Stub>
std::string query(Stub stub, const char* operation) {
  unsigned char* bytes = nullptr;
  unsigned long count = 0;
  const std::int32_t status = callRpcGuarded([&] { return stub(&bytes, &count); });
  std::string value = client::takeOutBuffer(bytes, count);
  check(status, operation);
  return value;
}

class Discovery {
 public:
  Discovery(binding_owner binding, IEngineClient::Callback callback, const char* text)
      : binding_(std::move(binding)), callback_(std::move(callback)), text_(text) {}
  void issue(PRPC_ASYNC_STATE state) {
    wire::Vtu_DiscoverProducts(state, binding_->get(), k_discovery_wait_ms, in(text_));
  }
  void deliver() { report(); }
  void fail() { report(); }

 private:
  void report() {
    if (callback_) callback_();  // an empty callback is never called
  }
  binding_owner binding_;
  IEngineClient::Callback callback_;
  const char* text_;
};

class ChangeSubscription {
 public:
  ChangeSubscription(binding_owner binding, wire::subscription_context context, IEngineClient::TokenHandler handler,
                     IEngineClient::Callback fail_handler)
      : binding_(std::move(binding)), context_(context), handler_(std::move(handler)),
        fail_handler_(std::move(fail_handler)) {}
  ~ChangeSubscription() {
    client::delete_rpc_buffer(reinterpret_cast<char*>(buffer_));
    handler_ = nullptr;
    fail_handler_ = nullptr;
    callRpcGuarded([&] { return wire::Vtu_CloseSubscription(binding_->get(), &context_); });
    if (context_) plx::platform::rpc::destroy_context(&context_);
  }

  void issue(PRPC_ASYNC_STATE state) {
    // The bytes of a wait that ended with a failure status were never delivered.
    client::delete_rpc_buffer(reinterpret_cast<char*>(std::exchange(buffer_, nullptr)));
    count_ = 0;
    wire::Vtu_WaitChanges(state, binding_->get(), context_, k_changes_wait_ms, &buffer_, &count_);
  }
  void deliver() {
    unsigned char* buffer = buffer_;
    buffer_ = nullptr;
    const std::string text = client::takeOutBuffer(buffer, count_);
    count_ = 0;
    if (!text.empty()) HandTokens(text, handler_);
  }
  void fail() { fail_handler_(); }

 private:
  binding_owner binding_;
  wire::subscription_context context_;
  IEngineClient::TokenHandler handler_;
  IEngineClient::Callback fail_handler_;
  unsigned long count_ = 0;
  unsigned char* buffer_ = nullptr;
};

}  // namespace

void HandTokens(const std::string& text, const IEngineClient::TokenHandler& handler) {
  std::istringstream stream(text);
  handler(IEngineClient::Tokens(stream), IEngineClient::Tokens());
}

VtuClient::VtuClient() : binding_(makeBindingOwner("ncalrpc")) {}

std::shared_ptr<IDisposable> VtuClient::discoverProducts(Callback callback, const char* text) {
  auto discovery = std::make_shared<Discovery>(binding_, std::move(callback), or_empty(text));
  return std::make_shared<client::AsyncCallProcessor<Discovery, client::DiscreteAsyncProcessingNoTimeout>>(
      std::move(discovery));
}

void VtuClient::queryProductIds(const TokenHandler& handler) {
  const binding_owner binding = binding_;
  const std::string text = query([&](unsigned char** bytes, unsigned long* count) {
    return wire::Vtu_QueryProductIds(binding->get(), bytes, count);
  }, " QueryProductIds failed (");
  HandTokens(text, handler);
}

std::string VtuClient::queryProductProperty(const char* product_id, const char* property_name) {
  if (!product_id || !property_name) {
    invalid(" invalid parameter in queryProductProperty (", {{" productId=", product_id}, {" propName=", property_name}});
  }
  const binding_owner binding = binding_;
  return query([&](unsigned char** bytes, unsigned long* count) {
    return wire::Vtu_QueryProductProperty(binding->get(), in(product_id), in(property_name), bytes, count);
  }, " QueryProductProperty failed (");
}

std::string VtuClient::queryProductProperties(const char* product_id) {
  if (!product_id) invalid(" invalid parameter in queryProductProperties (", {{" productId=", product_id}});
  const binding_owner binding = binding_;
  return query([&](unsigned char** bytes, unsigned long* count) {
    return wire::Vtu_QueryProductProperties(binding->get(), in(product_id), bytes, count);
  }, " queryProductProperties failed (");
}

std::string VtuClient::queryProductProperties() {
  const binding_owner binding = binding_;
  return query([&](unsigned char** bytes, unsigned long* count) {
    return wire::Vtu_QueryAllProductProperties(binding->get(), bytes, count);
  }, " queryProductProperties failed (");
}

void VtuClient::updateProductProperty(const char* product_id, const char* property_name, const char* property_value) {
  if (!product_id || !property_name || !property_value) {
    invalid(" invalid parameter in updateProductProperty (",
            {{" productId=", product_id}, {" propName=", property_name}, {" propValue=", property_value}});
  }
  const binding_owner binding = binding_;
  check(callRpcGuarded([&] {
          return wire::Vtu_UpdateProductProperty(binding->get(), in(product_id), in(property_name),
                                                 in(property_value));
        }),
        " UpdateProductProperty failed (");
}

void VtuClient::sendProductMessage(const char* product_id, const char* message) {
  product_id = or_empty(product_id);
  if (!message) invalid(" invalid parameter in sendProductMessage(", {{" productId=", product_id}, {" message=", message}});
  const binding_owner binding = binding_;
  check(callRpcGuarded([&] { return wire::Vtu_SendProductMessage(binding->get(), in(product_id), in(message)); }),
        " sendProductMessage failed (");
}

void VtuClient::sendClickstreamEvent(const char* event_id, const char* parameters) {
  parameters = or_empty(parameters);
  if (!event_id || !*event_id) {
    invalid(" invalid parameter in sendClickstreamEvent(", {{" eventId=", event_id}, {" parameters=", parameters}});
  }
  const binding_owner binding = binding_;
  check(callRpcGuarded([&] { return wire::Vtu_SendClickstreamEvent(binding->get(), in(event_id), in(parameters)); }),
        " sendClickstreamEvent failed (");
}

std::shared_ptr<IDisposable> VtuClient::subscribe(TokenHandler handler, Callback fail_handler) {
  if (!handler || !fail_handler) {
    RpcCallFailed failure;
    failure << " invalid parameter in subscribe (" << " handler=" << static_cast<bool>(handler)
            << " fail_handler=" << static_cast<bool>(fail_handler) << ")\n";
    throw failure;
  }
  const binding_owner binding = binding_;
  wire::subscription_context context = nullptr;
  const std::int32_t status = callRpcGuarded([&] { return wire::Vtu_OpenSubscription(binding->get(), &context); });
  if (status != 0 || !context) {
    if (context) plx::platform::rpc::destroy_context(&context);
    throw plx::exceptions::runtime_error("Failed to create subscription context");
  }
  auto subscription =
      std::make_shared<ChangeSubscription>(binding, context, std::move(handler), std::move(fail_handler));
  return std::make_shared<client::AsyncCallProcessor<ChangeSubscription, client::ContinuousAsyncProcessing>>(
      std::move(subscription));
}

}  // namespace pxp::rpc
