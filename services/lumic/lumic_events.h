// The installed-products events: the suite's installed-products service sends "lumic.global.notification"
// (JSON) to the processes of the bus; this process's events module receives it on the "rpc_adhoc" routing,
// keeps only what reached it through its primary RPC endpoint, names this brand and passes the module's
// filter, and republishes it on the local bus as "plx.lumic.<product code>.<state>.<operation>.v1" with a
// `LumicData` record (lumic_data.h), never forwarded to other processes. Code of this process subscribes
// through RegisterLumicEventHandler, which widens the module's filter to what it asks for.
//
// Threading: every function from any thread. Notifications are handled one at a time, in order, on the
// module's serial queue; the filter is read and written under the module's mutex; a subscriber's handler
// runs on the queue given at its registration (or where the bus runs handlers without one).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "framework/registrations/keep_registered.h"
#include "products/identity/brands.h"
#include "services/lumic/lumic_data.h"
#include "tasks/processor/workers/task_queue.h"

namespace plx::lumic {

class ILumicEventsModule : public virtual mi::IModule {
 public:
  static constexpr const char* type_name = "plx::lumic::ILumicEventsModule";
  static constexpr unsigned interface_version = 1;
  // error "lumic_events: Module has been already destroyed" once the module's exit action ran.
  [[noreturn]] static void on_missing_instance();

  // Takes nothing, does nothing.
  virtual void Initialize() = 0;
  // Adds the product's, the state's and the operation's bits (6 for the product, 0 for the others: any), in
  // that order; a value beyond its set raises std::out_of_range "invalid bitset position", the bits already
  // set by the call staying set. Bits are never removed.
  virtual void AddNotificationFilter(branding::Product product, LumicState state, LumicOperation operation) = 0;
};

using LumicEventHandler = std::function<void(const LumicData&)>;

// The bus path a subscription registers: "plx.lumic", then "." and the product's code string when it has one
// and, for a state 1 to 3 (else nothing), "." and the state's text; then ".*". Without a code string the state
// is ignored.
std::string LumicEventMask(branding::Product product, LumicState state);

// Registers `handler` for the republished events of `product` (Product::unknown: every product) and, for a
// state 1 to 3, of that state only, with any operation; `queue` may be empty. Acquires the module and adds
// the filter first (its errors reach the caller). Dropping the cookie ends the registration.
std::shared_ptr<tasklib::keep_registered> RegisterLumicEventHandler(
    branding::Product product, LumicState state, const std::shared_ptr<tasklib::task_queue_ifc>& queue,
    LumicEventHandler handler);

namespace detail {

// The module, created by the first call (an error of its creation is raised again to every caller).
std::shared_ptr<ILumicEventsModule> AcquireLumicEventsModule();
// The create function of the accessor: the implementation's lifetime singleton (longevity 201013).
std::shared_ptr<ILumicEventsModule> CreateLumicEventsModule();

struct LumicEventsLibraryDescriptor {
  static constexpr const char* name = "lumevt.dll";  // never loaded: the module is built into this file
};

}  // namespace detail

using LumicEventsModuleInterface =
    mi::ModuleInterface<ILumicEventsModule, &detail::CreateLumicEventsModule, detail::LumicEventsLibraryDescriptor>;

}  // namespace plx::lumic
