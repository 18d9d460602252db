// The event-routing endpoints of a setup run, the one object that makes the engine process reachable by the
// product's other processes: constructing it opens the primary endpoint "mervik <pid>" and the public
// endpoint "public-mervik <pid>-public-endpoint", registers the handlers of the program-shutdown event, the
// close and has-UI requests and the enumeration drifton, announces the primary endpoint and asks the product
// UI once for its state; destroying it withdraws all of that. One per run, held by MervikProcess.
//
// Threading: constructed and destroyed on the run's main thread; the handlers run on the bus's delivery
// threads and refer to nothing of the object, so the destructor releases their registrations first.
#pragma once

#include <memory>

#include "framework/mi/module_interface.h"
#include "framework/registrations/registrations.h"
#include "routing/cross_product/cross_product.h"

namespace plx::event_routing::rpc {
class Enable;
}  // namespace plx::event_routing::rpc

class EventRouting {
 public:
  // Failures before the announcement's end leave as exceptions (what was opened is closed again); the
  // session query and the request to the UI fail silently.
  EventRouting();
  virtual ~EventRouting();
  EventRouting(const EventRouting&) = delete;
  EventRouting& operator=(const EventRouting&) = delete;

 private:
  void InitPublicEndpoint();

  std::shared_ptr<plx::event_routing::rpc::Enable> enable_;
  plx::tasklib::registrations registrations_;
  plx::cross_product::CrossProductInterface cross_product_;
};

namespace plx::mervik {

// The endpoint names of the process `process_id`: "mervik <pid>", and the public cross-product name
// "public-mervik <pid>" from which the public endpoint's name is made.
std::wstring PrimaryEndpointName(std::uint32_t process_id);
std::wstring PublicCrossProductName(std::uint32_t process_id);

// The caller predicates: the primary endpoint serves only processes the self-protection driver itself
// trusts; the public endpoint refuses only those the driver's public-caller query refuses.
bool PrimaryCallerTrusted(std::uint32_t process_id);
bool PublicCallerAccepted(std::uint32_t process_id);

}  // namespace plx::mervik
