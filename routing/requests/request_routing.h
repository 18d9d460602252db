// The request routing: three registries (redirection, request and fallback handlers) and the dispatch that
// finds exactly one answer: redirections first, then request handlers by priority (highest first) and
// specificity, then fallbacks; within one level every handler is called, so two answers there are an error.
// Nobody answering raises request_was_not_processed unless "supress_not_processed_exception" is given.
//
// Threading: any thread; handlers run on the sender's thread without the registry lock, each under its own
// per-handler lock held shared. Always owned by a shared pointer.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <string>

#include "framework/mi/implementations.h"
#include "routing/interfaces.h"
#include "routing/monitor/monitor_handlers.h"
#include "routing/registry/routing_map.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing::impl {

class RequestRouting : public mi::Exportable<IRequestRouting> {
 public:
  unsigned InterfaceVersion() const override { return IRequestRouting::interface_version; }
};

class RequestRoutingImpl final : public RequestRouting, public std::enable_shared_from_this<RequestRoutingImpl> {
 public:
  using node = RoutingMapNode<request_handler, std::int32_t>;
  using monitors =
      MonitorHandlers<void(const std::string&, const const_data_ptr&, const const_data_ptr&, const const_data_ptr&,
                           const routing_parameters&, const monitor::request_handling_info_3&, std::exception_ptr)>;

  // `module` reaches the event interface (for "event_routing.request_handler.registered") and the counter.
  explicit RequestRoutingImpl(IModule* module);

  const char* ImplementationTypeName() const noexcept override {
    return "plx::event_routing::impl::RequestRoutingImpl";
  }

  bool SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                   const routing_parameters& parameters) override;
  bool SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                   routing_parameters&& parameters) override;
  cookie_ptr RegisterRequestHandler(const std::string& path, std::int32_t priority, request_handler handler,
                                    const std::string& description) override;
  cookie_ptr RegisterFallbackHandler(const std::string& path, request_handler handler,
                                     const std::string& description) override;
  handler_list_t GetHandlerList() override;
  cookie_ptr RegisterMonitorHandler(request_monitor monitor) override;
  cookie_ptr RegisterRedirectionHandler(const std::string& path, request_handler handler,
                                        const std::string& description) override;
  void WaitForAsyncHandlers() override {}

  // The module is going: later calls number nothing and announce nothing.
  void DetachModule() noexcept { module_.store(nullptr); }

 private:
  std::uint32_t next_message_id();
  struct call_state;
  // The request with `seen` as the handlers' parameters; `original`, when given, decides (as the sender's
  // parameters) whether nobody answering raises, else nobody answering returns false.
  bool send(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
            routing_parameters& seen, const routing_parameters* original);
  bool dispatch(call_state& state);
  node::match_result match(const node& root, const std::string& path);

  std::atomic<IModule*> module_;
  threading::recursive_shared_mutex registry_lock_;
  std::shared_ptr<node> requests_;
  std::shared_ptr<node> fallbacks_;
  std::shared_ptr<node> redirections_;
  std::shared_ptr<monitors> monitors_;
};

}  // namespace plx::event_routing::impl
