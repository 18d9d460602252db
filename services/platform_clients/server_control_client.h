// The client of the Kernvit service's control interface: the service's state, start, stop and
// reinitialisation, a subscription to its state, a named property, upload, and enabling the BITS and
// Windows Update services. Every failure is an exception: RpcCallFailed with the operation's status line,
// a runtime error for a state out of range or a subscription the service did not open.
//
// Threading: no lock; operations may run on several threads at once over the one binding. The subscription
// handler runs on the subscription's worker thread and must neither release the subscription nor throw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/platform_clients/rpc_binding.h"

namespace pxp::rpc {

class IServerControl {
 public:
  enum ServerStatus : std::int32_t {};
  using StatusHandler = std::function<void(ServerStatus)>;

  virtual ~IServerControl() = default;
  virtual bool start() = 0;
  virtual bool stop() = 0;
  virtual ServerStatus state() = 0;
  virtual bool reinitialize() = 0;
  virtual std::shared_ptr<IDisposable> subscribe(StatusHandler handler) = 0;
  virtual std::string queryProperty(const char* name) = 0;
  virtual bool upload(std::int32_t value) = 0;
  virtual bool enableBITSService() = 0;
  virtual bool enableWinUpdService() = 0;
};

class server_control_client final : public IServerControl {
 public:
  // Binds over "ncalrpc" without a call (RpcClientBindingFailed): a missing service shows at the first call.
  server_control_client();

  bool start() override;
  bool stop() override;
  // 1 to 4; "Unknown server status value" for any other value.
  ServerStatus state() override;
  bool reinitialize() override;
  // Status values 0 to 4 reach the handler; larger ones are skipped; 0 also reports the end by failure.
  std::shared_ptr<IDisposable> subscribe(StatusHandler handler) override;
  std::string queryProperty(const char* name) override;
  bool upload(std::int32_t value) override;
  bool enableBITSService() override;
  bool enableWinUpdService() override;

 private:
  binding_owner binding_;
};

// The warning of a subscription for a status out of range, as composed (for the first 32 of them).
std::string InvalidServerStatusWarning(std::int32_t value);

}  // namespace pxp::rpc
