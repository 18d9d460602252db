// The event bus's interfaces: the three routings (events, requests, driftons) and the module that owns them.
// An event reaches every matching handler (a synchronous part on the sender's thread, an asynchronous part as a
// task); a request reaches exactly one answering handler on the sender's thread; a drifton reaches every
// matching handler on the sender's thread, sharing one output. Paths are dotted texts; a registration path may
// end in the node "*" (a subtree registration). Every registration lasts as long as its cookie.
//
// Threading: every operation from any thread. Handlers run without the registry's lock, so they may send,
// register and unregister.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "framework/registrations/keep_registered.h"
#include "framework/serialization/holders/data_holder.h"
#include "routing/monitor/handling_info.h"
#include "routing/routing_parameters.h"
#include "tasks/processor/workers/task_queue.h"
#include "tasks/runnable/runnable.h"
#include "tasks/threading/durations.h"

namespace plx::event_routing {

using cookie_ptr = std::shared_ptr<tasklib::keep_registered>;
using const_data_ptr = std::shared_ptr<const serialization::IDataHolder>;
using data_ptr = std::shared_ptr<serialization::IDataHolder>;

using event_sync_part = std::function<bool(const std::string& path, const const_data_ptr& data,
                                           const routing_parameters& parameters)>;
using event_async_part = std::function<void(const std::string& path, const const_data_ptr& data,
                                            const routing_parameters& parameters)>;
using request_handler = std::function<bool(const std::string& path, const const_data_ptr& input, data_ptr& output,
                                           data_ptr& error, const routing_parameters& parameters)>;
using drifton_handler = std::function<void(const std::string& path, const const_data_ptr& input, data_ptr& output,
                                           data_ptr& error, const routing_parameters& parameters)>;

using event_monitor = std::function<void(const std::string& path, const const_data_ptr& data,
                                         const routing_parameters& parameters,
                                         const monitor::event_handling_info_2& info)>;
using request_monitor =
    std::function<void(const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
                       const const_data_ptr& error, const routing_parameters& parameters,
                       const monitor::request_handling_info_3& info, std::exception_ptr failure)>;
using drifton_monitor =
    std::function<void(const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
                       const const_data_ptr& error, const routing_parameters& parameters,
                       const monitor::drifton_handling_info_3& info, std::exception_ptr failure)>;

// (path, description) pairs, depth first from the root.
using handler_list_t = std::vector<std::pair<std::string, std::string>>;

class IEventRouting : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_routing::IEventRouting";
  static constexpr unsigned interface_version = 15;

  // A new serial queue; not kept by the routing.
  virtual std::shared_ptr<tasklib::task_queue_ifc> CreateSerialTaskQueue() = 0;
  // `path` may be a ";" list of paths. The sender cookie is accepted and ignored.
  virtual void Broadcast(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters,
                         const cookie_ptr& sender) = 0;
  // Merges calls on one path into one broadcast `timeout` (microseconds) after the first of the burst.
  virtual void BroadcastCumulativeEvent(threading::duration timeout, const std::string& path,
                                        const const_data_ptr& data, const routing_parameters& parameters,
                                        const cookie_ptr& sender) = 0;
  virtual cookie_ptr RegisterEventHandler(const std::shared_ptr<tasklib::task_queue_ifc>& queue,
                                          const std::string& path, event_sync_part sync_part,
                                          event_async_part async_part, const std::string& description) = 0;
  virtual handler_list_t GetHandlerList() = 0;
  virtual cookie_ptr RegisterMonitorHandler(event_monitor monitor) = 0;
  // Waits without limit until every task this routing started has ended; never from one of those tasks.
  virtual void WaitForAsyncHandlers() = 0;
};

class IRequestRouting : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_routing::IRequestRouting";
  static constexpr unsigned interface_version = 10;

  // True when answered; request_was_not_processed when nobody answered (unless suppressed).
  virtual bool SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                           const routing_parameters& parameters) = 0;
  virtual cookie_ptr RegisterRequestHandler(const std::string& path, std::int32_t priority, request_handler handler,
                                            const std::string& description) = 0;
  virtual cookie_ptr RegisterFallbackHandler(const std::string& path, request_handler handler,
                                             const std::string& description) = 0;
  virtual handler_list_t GetHandlerList() = 0;
  virtual cookie_ptr RegisterMonitorHandler(request_monitor monitor) = 0;
  virtual cookie_ptr RegisterRedirectionHandler(const std::string& path, request_handler handler,
                                                const std::string& description) = 0;
  // No effect: requests run on their senders' threads.
  virtual void WaitForAsyncHandlers() = 0;
  // The same request with parameters that the caller gives up: the handlers see them without a copy.
  virtual bool SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                           routing_parameters&& parameters) = 0;
};

class IDriftonRouting : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_routing::IDriftonRouting";
  static constexpr unsigned interface_version = 4;

  virtual void SendDrifton(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                           const routing_parameters& parameters) = 0;
  virtual cookie_ptr RegisterDriftonHandler(const std::string& path, drifton_handler handler,
                                            const std::string& description) = 0;
  virtual handler_list_t GetHandlerList() = 0;
  virtual cookie_ptr RegisterMonitorHandler(drifton_monitor monitor) = 0;
  // No effect: driftons run on their senders' threads.
  virtual void WaitForAsyncHandlers() = 0;
};

// Runs tasks inside one window's procedure, on the window's thread, and keeps handler registrations for as
// long as the window lives.
class IInWndProcHandling : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_routing::IInWndProcHandling";
  static constexpr unsigned interface_version = 1;

  // Keeps `registration` until the window is destroyed or the returned cookie goes, whichever comes first.
  virtual cookie_ptr KeepRegistration(const cookie_ptr& registration) = 0;
  virtual std::shared_ptr<tasklib::task_queue_ifc> GetTaskQueue() = 0;
  // Queues the task and wakes the window; nonzero when the wake-up was posted.
  virtual BOOL PostTask(const std::shared_ptr<tasklib::runnable>& task) = 0;
  // Runs the task on the window's thread and returns once it ran (at once on that thread).
  virtual LRESULT SendTask(const std::shared_ptr<tasklib::runnable>& task) = 0;
};

class IModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::event_routing::IModule";
  static constexpr unsigned interface_version = 16;
  // error "event_routing: Module has been already destroyed" once the module's exit action ran.
  [[noreturn]] static void on_missing_instance();

  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual std::shared_ptr<IEventRouting> GetEventRouting() = 0;
  // The routing of a named endpoint, made on first demand and kept as long as the module.
  virtual std::shared_ptr<IEventRouting> GetEventRoutingFor(const std::string& endpoint_name) = 0;
  virtual std::shared_ptr<IRequestRouting> GetRequestRouting() = 0;
  virtual std::shared_ptr<IDriftonRouting> GetDriftonRouting() = 0;
  // The window's dispatch object, made on first demand (the window is subclassed then); throws
  // plx::exceptions::error when the window cannot be subclassed.
  virtual std::shared_ptr<IInWndProcHandling> GetInWndProcHandling(HWND window) = 0;
  virtual std::vector<std::uint8_t> SerializeRoutingParameters(const routing_parameters& parameters) = 0;
  // error "Invalid binary event routing data" for bytes that are cut or claim more than there is.
  virtual routing_parameters DeserializeRoutingParameters(const std::uint8_t* bytes, std::size_t count) = 0;
  // The name, the module's identifier text and a counter over all names of the module (first 1).
  virtual std::string MakeAdHocEndpointName(const std::string& name) = 0;
  virtual std::uint32_t NextEventMessageId() = 0;
  virtual std::uint32_t NextRequestMessageId() = 0;
  virtual std::uint32_t NextDriftonMessageId() = 0;
};

namespace detail {
// The process's one module (the compiled-in copy; no machine carries the sibling library).
std::shared_ptr<IModule> CreateModule();
}  // namespace detail

struct RoutingLibraryDescriptor {
  static constexpr const char* name = "routa.dll";
};

using ModuleAccess = mi::ModuleInterface<IModule, &detail::CreateModule, RoutingLibraryDescriptor>;

}  // namespace plx::event_routing
