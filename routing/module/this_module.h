// The event bus's module: the process's one owner of the main event routing, the request and drifton
// routings and the routings of named endpoints (made on first demand, kept as long as the module), with the
// routing-parameter byte form, ad-hoc endpoint names and the message counters. It answers the two
// enumerate-handlers requests. A lifetime singleton (longevity 201009) compiled into every library that uses
// it; its destruction waits for the asynchronous handlers of the main event routing.
//
// Threading: any thread; accessors take no lock (the named-endpoint list is copy-on-write).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/registrations/registrations.h"
#include "routing/driftons/drifton_routing.h"
#include "routing/events/event_routing.h"
#include "routing/interfaces.h"
#include "routing/requests/request_routing.h"
#include "tasks/threading/atomic_shared_ptr.h"

namespace plx::event_routing::impl {

class ThisModule final : public mi::Module<IModule>, public std::enable_shared_from_this<ThisModule> {
 public:
  static constexpr const char* type_name = "plx::event_routing::impl::ThisModule";
  static constexpr unsigned longevity = 201009;
  static constexpr const char* adhoc_marker = "ADD3D808-347A-4DF5-B2E8-C234DA07DCEC-";

  using named_list = std::vector<std::pair<std::string, std::shared_ptr<EventRouting>>>;

  ThisModule();
  ~ThisModule() override;

  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void Reserved1() override {}
  void Reserved2() override {}
  std::shared_ptr<IEventRouting> GetEventRouting() override { return events_; }
  std::shared_ptr<IEventRouting> GetEventRoutingFor(const std::string& endpoint_name) override;
  std::shared_ptr<IRequestRouting> GetRequestRouting() override { return requests_; }
  std::shared_ptr<IDriftonRouting> GetDriftonRouting() override { return driftons_; }
  std::shared_ptr<IInWndProcHandling> GetInWndProcHandling(HWND window) override;
  std::vector<std::uint8_t> SerializeRoutingParameters(const routing_parameters& parameters) override;
  routing_parameters DeserializeRoutingParameters(const std::uint8_t* bytes, std::size_t count) override;
  std::string MakeAdHocEndpointName(const std::string& name) override;
  std::uint32_t NextEventMessageId() override;
  std::uint32_t NextRequestMessageId() override;
  std::uint32_t NextDriftonMessageId() override;

 private:
  void register_enumerate_handlers();

  std::shared_ptr<EventRoutingImpl> events_;
  tasklib::atomic_shared_ptr<const named_list> named_;
  std::shared_ptr<RequestRoutingImpl> requests_;
  std::shared_ptr<DriftonRoutingImpl> driftons_;
  std::atomic<std::uint32_t> adhoc_counter_{0};
  tasklib::registrations registrations_;
};

}  // namespace plx::event_routing::impl
