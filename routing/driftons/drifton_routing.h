// The drifton routing: every matching handler runs on the sender's thread before the send returns, exact
// registrations first, then subtree registrations from the deepest to "*" alone, all sharing one output and
// error output. A handler's exception stops the dispatch and reaches the sender after the monitors.
//
// Threading: any thread; handlers run without the registry lock, each under its own per-handler lock held
// shared. Always owned by a shared pointer.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/mi/implementations.h"
#include "routing/interfaces.h"
#include "routing/monitor/monitor_handlers.h"
#include "routing/registry/routing_map.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing::impl {

class DriftonRouting : public mi::Exportable<IDriftonRouting> {
 public:
  unsigned InterfaceVersion() const override { return IDriftonRouting::interface_version; }
};

struct no_additional_data {};

class DriftonRoutingImpl final : public DriftonRouting, public std::enable_shared_from_this<DriftonRoutingImpl> {
 public:
  using node = RoutingMapNode<drifton_handler, no_additional_data>;
  using monitors =
      MonitorHandlers<void(const std::string&, const const_data_ptr&, const const_data_ptr&, const const_data_ptr&,
                           const routing_parameters&, const monitor::drifton_handling_info_3&, std::exception_ptr)>;

  // `module` gives the drifton counter; may be null.
  explicit DriftonRoutingImpl(IModule* module);

  const char* ImplementationTypeName() const noexcept override {
    return "plx::event_routing::impl::DriftonRoutingImpl";
  }

  void SendDrifton(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                   const routing_parameters& parameters) override;
  cookie_ptr RegisterDriftonHandler(const std::string& path, drifton_handler handler,
                                    const std::string& description) override;
  handler_list_t GetHandlerList() override;
  cookie_ptr RegisterMonitorHandler(drifton_monitor monitor) override;
  void WaitForAsyncHandlers() override {}

  // The module is going: later calls number nothing and announce nothing.
  void DetachModule() noexcept { module_.store(nullptr); }

 private:
  std::uint32_t next_message_id();
  std::atomic<IModule*> module_;
  threading::recursive_shared_mutex registry_lock_;
  std::shared_ptr<node> root_;
  std::shared_ptr<monitors> monitors_;
};

}  // namespace plx::event_routing::impl
