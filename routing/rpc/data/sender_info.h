// The sender of a message received over RPC: its process, its Windows session (4294967295 when unknown)
// and a token of its identity opened in this process, added to the message's routing parameters on the
// server thread of the call. A token that the message arrived with is dropped first, so no number from
// another process ever stands for a handle here; the token opened instead lives as long as the cookie.
// "rpc_original_sender_process" and "rpc_original_sender_session" are information only.
//
// Threading: `AddSenderProcessInfo` runs on the RPC server thread of the call it describes;
// `ImpersonateSender` acts on the calling thread.
#pragma once

#include <memory>

#include "framework/registrations/keep_registered.h"
#include "routing/routing_parameters.h"

namespace plx::event_routing::rpc {

void AddSenderProcessInfo(routing_parameters& parameters, std::shared_ptr<tasklib::keep_registered>& cookie);

// While it lives, the thread acts with the token in "rpc_impersonation_token" (when present and not 0); a
// token that cannot be set raises exceptions::error 5, so that nothing runs for the sender with this process's
// rights.
class ImpersonateSender {
 public:
  explicit ImpersonateSender(const routing_parameters& parameters);
  ~ImpersonateSender();
  ImpersonateSender(const ImpersonateSender&) = delete;
  ImpersonateSender& operator=(const ImpersonateSender&) = delete;

 private:
  bool impersonating_ = false;
};

}  // namespace plx::event_routing::rpc
