// The telemetry client module: the one entry through which components reach telemetry. It makes the
// process-wide client (standalone or forwarding) and private standalone clients, creates events, keeps the
// sampling key and the persistent-event map, and names the client log's file. It is built in: the library
// descriptor names its module file, which is never loaded.
//
//   std::shared_ptr<plx::tolbin_client::ITolbinClientModule> module = plx::tolbin_client::ModuleInterface().Acquire();
//
// Threading: every operation from any thread; the process-wide client is read and replaced with the atomic
// shared-pointer operations, never under a lock held across client calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "telemetry/client/module/client/client_interfaces.h"

namespace plx::tolbin_client {

class ITolbinClientModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::ITolbinClientModule";
  static constexpr unsigned interface_version = 6;

  // plx::exceptions::error "...: Already initialized" when there is a process-wide client (which stays).
  virtual std::shared_ptr<ITolbinClient> InitializeGlobalStandAlone(const std::wstring& storage_folder) = 0;
  virtual std::shared_ptr<ITolbinClient> InitializeAsEventRoutingSender() = 0;
  // Closes the process-wide client and waits for it; past the limit its tasks are cancelled, then awaited.
  virtual void Destroy(threading::duration limit) = 0;
  // plx::exceptions::error "Tolbin client was not initialized." without a process-wide client.
  virtual std::shared_ptr<ITolbinClient> GetClient() = 0;
  // A private standalone client, not kept by the module.
  virtual std::shared_ptr<ITolbinClient> CreateClient(const std::wstring& storage_folder) = 0;
  virtual std::shared_ptr<ITolbinEvent> CreateEvent() = 0;
  virtual void SetLogFile(const std::wstring& path) = 0;
  virtual std::uint64_t GetSamplingKey() = 0;
  virtual void SetSamplingKey(std::uint64_t key) = 0;
  virtual bool IsPersistent(const EventType& type) = 0;
  virtual void SetPersistent(const EventType& type, bool persistent) = 0;
};

namespace detail {

// The module object, a lifetime singleton of longevity 201020 created on first request.
std::shared_ptr<ITolbinClientModule> CreateTolbinClientModule();

struct LibraryDescriptor {
  static constexpr const char* name = "tolbin_client.dll";
};

}  // namespace detail

using ModuleInterface =
    mi::ModuleInterface<ITolbinClientModule, &detail::CreateTolbinClientModule, detail::LibraryDescriptor>;

}  // namespace plx::tolbin_client
