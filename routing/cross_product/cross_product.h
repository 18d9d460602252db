// The cross-product module as its users reach it: the running product registers itself under a machine-wide
// registry key, opens its public endpoint ("<product id>-public-endpoint", accepting "public.*" and the
// transport's endpoint notifications), keeps one sender for every other registered product whose public
// endpoint answers, and passes the "public.*" messages raised in this process on to them. One module per
// process, created on first use through `CrossProductInterface`.
//
// Threading: every operation from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "routing/interfaces.h"
#include "routing/rpc/endpoint_descr.h"
#include "routing/rpc/rpc_module.h"

namespace plx::cross_product {

class ICrossProduct : public virtual mi::IModule {
 public:
  static constexpr const char* type_name = "plx::cross_product::ICrossProduct";
  static constexpr unsigned interface_version = 1;
  // error "cross_product: Module has been already destroyed" once the module's exit action ran.
  [[noreturn]] static void on_missing_instance();

  // The errors of the public endpoint's creation propagate (the registry value stays written then).
  virtual void InitPublicRpc(const std::wstring& product_id, std::function<bool(std::uint32_t)> trusted) = 0;
  // Drops the handlers and the public endpoint; the senders, the registry value and the product id stay.
  virtual void ClosePublicRpc() = 0;
  virtual std::vector<std::wstring> GetProducts() = 0;
  // A key under HKEY_LOCAL_MACHINE, for the calls made after it.
  virtual void SetProductsKey(const std::wstring& key_path) = 0;
  virtual void AddExtraProduct(const std::wstring& product_id) = 0;
  virtual std::wstring GetPublicEndpointName() = 0;
  virtual event_routing::rpc::endpoint_descr GetPublicEndpointDescr() = 0;
  // What reaches the public endpoint under "public.*" and "event_routing.rpc.endpoint.*" is resent from the
  // primary endpoint to the target, in the sessions the function names.
  virtual void ResendPublicTrafficTo(const event_routing::rpc::endpoint_descr& target,
                                     event_routing::rpc::target_sessions sessions) = 0;
  virtual void SendEventToAll(const std::string& path, const event_routing::const_data_ptr& data,
                              event_routing::routing_parameters parameters) = 0;
  virtual void SendEventTo(const std::wstring& product_id, const std::string& path,
                           const event_routing::const_data_ptr& data,
                           event_routing::routing_parameters parameters) = 0;
  // Stops at the first product that handles the request.
  virtual bool SendRequestToAll(const std::string& path, const event_routing::const_data_ptr& input,
                                event_routing::data_ptr& output, event_routing::data_ptr& error,
                                event_routing::routing_parameters parameters) = 0;
  // request_was_not_processed when unhandled, unless "supress_not_processed_exception" is among the parameters.
  virtual bool SendRequestTo(const std::wstring& product_id, const std::string& path,
                             const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
                             event_routing::data_ptr& error, event_routing::routing_parameters parameters) = 0;
  virtual void SendDriftonToAll(const std::string& path, const event_routing::const_data_ptr& input,
                                event_routing::data_ptr& output, event_routing::data_ptr& error,
                                event_routing::routing_parameters parameters) = 0;
  virtual void SendDriftonTo(const std::wstring& product_id, const std::string& path,
                             const event_routing::const_data_ptr& input, event_routing::data_ptr& output,
                             event_routing::data_ptr& error, event_routing::routing_parameters parameters) = 0;
};

namespace detail {
std::shared_ptr<ICrossProduct> AcquireCrossProductModule();
struct CrossProductLibraryDescriptor {
  static constexpr const char* name = nullptr;  // always made in the process
};
}  // namespace detail

using CrossProductInterface =
    mi::ModuleInterface<ICrossProduct, &detail::AcquireCrossProductModule, detail::CrossProductLibraryDescriptor>;

}  // namespace plx::cross_product
