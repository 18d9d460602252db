// The implementation of the cross-product module (see cross_product.h): the registry value of this product,
// the public endpoint with its masks and handlers, and the list of senders to the other products, refreshed
// from the registry whenever an endpoint is created, announced or connected and pruned when one disconnects.
//
// Threading: every operation from any thread. `senders_lock` guards `extra_products` and `senders` only for
// look-ups and changes, never while a sender sends, a product is probed or the registry is read. The endpoint
// notifications run one at a time on `handler_queue`.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/registrations/registrations.h"
#include "routing/cross_product/cross_product.h"
#include "routing/cross_product/product_sender.h"
#include "tasks/processor/workers/task_queue.h"

namespace plx::cross_product::detail {

// Whether the message arrived through a public endpoint: its "rpc_receiver_endpoint_name" ends with
// "-public-endpoint".
bool IsFromPublicEndpoint(const event_routing::routing_parameters& parameters);
// No session for what arrived through a public endpoint, session 0 otherwise.
std::vector<std::uint32_t> NoResendFromPublicEndpoint(event_routing::rpc::notification_type kind,
                                                      const std::string& path,
                                                      const event_routing::routing_parameters& parameters);
// The caller's sessions for what arrived on the endpoint of that name, none for anything else.
event_routing::rpc::target_sessions CreateResendTargetSessionsFn(const std::wstring& endpoint_name,
                                                                 event_routing::rpc::target_sessions sessions);

class CrossProductModule final : public mi::Module<ICrossProduct> {
 public:
  static constexpr unsigned longevity = 201013;

  CrossProductModule();
  ~CrossProductModule() override;

  unsigned InterfaceVersion() const override { return ICrossProduct::interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::cross_product::detail::CrossProductModule";
  }

  void InitPublicRpc(const std::wstring& product_id, std::function<bool(std::uint32_t)> trusted) override;
  void ClosePublicRpc() override;
  std::vector<std::wstring> GetProducts() override;
  void SetProductsKey(const std::wstring& key_path) override;
  void AddExtraProduct(const std::wstring& product_id) override;
  std::wstring GetPublicEndpointName() override;
  event_routing::rpc::endpoint_descr GetPublicEndpointDescr() override;
  void ResendPublicTrafficTo(const event_routing::rpc::endpoint_descr& target,
                             event_routing::rpc::target_sessions sessions) override;
  void SendEventToAll(const std::string& path, const event_routing::const_data_ptr& data,
                      event_routing::routing_parameters parameters) override;
  void SendEventTo(const std::wstring& product_id, const std::string& path, const event_routing::const_data_ptr& data,
                   event_routing::routing_parameters parameters) override;
  bool SendRequestToAll(const std::string& path, const event_routing::const_data_ptr& input,
                        event_routing::data_ptr& output, event_routing::data_ptr& error,
                        event_routing::routing_parameters parameters) override;
  bool SendRequestTo(const std::wstring& product_id, const std::string& path,
                     const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
                     event_routing::data_ptr& error, event_routing::routing_parameters parameters) override;
  void SendDriftonToAll(const std::string& path, const event_routing::const_data_ptr& input,
                        event_routing::data_ptr& output, event_routing::data_ptr& error,
                        event_routing::routing_parameters parameters) override;
  void SendDriftonTo(const std::wstring& product_id, const std::string& path,
                     const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
                     event_routing::data_ptr& error, event_routing::routing_parameters parameters) override;

 private:
  static void RegisterThisProduct(const std::wstring& key_path, const std::wstring& product_id);
  static void UnRegisterThisProduct(const std::wstring& key_path, const std::wstring& product_id);
  void RefreshProducts();
  std::shared_ptr<ProductSender> RegisterEndpoint(const std::wstring& product_id);
  void RegisterHandlers();
  std::vector<std::shared_ptr<ProductSender>> GetSenders();
  std::shared_ptr<ProductSender> FindSender(const std::wstring& product_id);  // under senders_lock
  std::shared_ptr<ProductSender> LockedFindSender(const std::wstring& product_id);
  void RemoveSendersOfEndpoint(const std::wstring& endpoint_name);
  void OnEndpointConnected(const std::wstring& endpoint_name);
  void OnEndpointDisconnected(const std::wstring& endpoint_name);

  // The public endpoint and the names are set by InitPublicRpc and read by the handlers and senders' users.
  std::mutex state_lock_;
  std::wstring product_id;
  event_routing::rpc::endpoint_descr public_endpoint_descr;
  std::wstring public_endpoint_name;
  std::wstring products_key;
  std::shared_ptr<event_routing::rpc::IRpcEndpoint> public_endpoint;
  std::shared_ptr<tasklib::task_queue_ifc> handler_queue;
  tasklib::registrations handler_registrations;
  std::mutex senders_lock;
  std::vector<std::wstring> extra_products;
  std::vector<std::shared_ptr<ProductSender>> senders;
};

}  // namespace plx::cross_product::detail
