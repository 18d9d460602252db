// The telemetry client module (see tolbin_client_module.h).
#include "telemetry/client/module/tolbin_client_module.h"

#include <exception>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "tasks/threading/atomic_shared_ptr.h"
#include "telemetry/client/client_log.h"
#include "telemetry/client/module/client/tolbin_client.h"
#include "telemetry/client/module/persistent_events.h"
#include "telemetry/client/sampling_key.h"

namespace plx::tolbin_client::detail {

class TolbinClientModule final : public mi::Module<ITolbinClientModule> {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::TolbinClientModule";
  static constexpr unsigned longevity = 201020;
  static constexpr threading::duration k_destroy_limit = 60LL * 1000 * 1000;

  ~TolbinClientModule() override {
    try {
      Destroy(k_destroy_limit);
    } catch (const std::exception& e) {
      ClientLog().error() << "plx::tolbin_client::TolbinClientModule::~TolbinClientModule: " << e.what();
    }
  }

  unsigned InterfaceVersion() const override { return ITolbinClientModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  std::shared_ptr<ITolbinClient> InitializeGlobalStandAlone(const std::wstring& storage_folder) override {
    static constexpr const char* k_already =
        "plx::tolbin_client::TolbinClientModule::InitializeGlobalStandAlone: Already initialized";
    if (global_.load()) throw exceptions::error(-1, k_already);
    auto client = std::make_shared<TolbinClient>();
    client->InitializeStandAlone(storage_folder);
    return Install(std::move(client), k_already);
  }

  std::shared_ptr<ITolbinClient> InitializeAsEventRoutingSender() override {
    static constexpr const char* k_already =
        "plx::tolbin_client::TolbinClientModule::InitializeAsEventRoutingSender: Already initialized";
    if (global_.load()) throw exceptions::error(-1, k_already);
    auto client = std::make_shared<TolbinClient>();
    client->InitializeAsEventRoutingSender();
    return Install(std::move(client), k_already);
  }

  void Destroy(threading::duration limit) override {
    std::shared_ptr<TolbinClient> client = global_.load();
    // Only the caller that empties the slot closes what it held.
    while (client && !global_.compare_exchange(client, nullptr)) {
    }
    if (!client) return;
    ClientLog().debug() << "plx::tolbin_client::TolbinClient::Destroy";
    client->Close();
    if (!client->WaitForAllCurrentlyRunningTasks(limit)) {
      client->CancelAllPendingOperations();
      client->WaitForAllCurrentlyRunningTasks(threading::infinite);
    }
  }

  std::shared_ptr<ITolbinClient> GetClient() override {
    std::shared_ptr<TolbinClient> client = global_.load();
    if (!client) throw exceptions::error(-1, "Tolbin client was not initialized.");
    return client;
  }

  std::shared_ptr<ITolbinClient> CreateClient(const std::wstring& storage_folder) override {
    auto client = std::make_shared<TolbinClient>();
    client->InitializeStandAlone(storage_folder);
    return client;
  }

  std::shared_ptr<ITolbinEvent> CreateEvent() override { return std::make_shared<TolbinEvent>(); }
  void SetLogFile(const std::wstring& path) override { ClientLog().set_log_file(path); }
  std::uint64_t GetSamplingKey() override { return tolbin_client::GetSamplingKey(); }
  void SetSamplingKey(std::uint64_t key) override { tolbin_client::SetSamplingKey(key); }
  bool IsPersistent(const EventType& type) override { return PersistentEventMap::instance().IsPersistent(type); }
  void SetPersistent(const EventType& type, bool persistent) override {
    PersistentEventMap::instance().SetPersistent(type, persistent);
  }

 private:
  std::shared_ptr<ITolbinClient> Install(std::shared_ptr<TolbinClient> client, const char* already) {
    std::shared_ptr<TolbinClient> expected;
    if (!global_.compare_exchange(expected, client)) throw exceptions::error(-1, already);
    return client;
  }

  tasklib::atomic_shared_ptr<TolbinClient> global_;
};

using Wrapper = mi::ModuleWrapper<TolbinClientModule, ITolbinClientModule, TolbinClientModule>;

std::shared_ptr<ITolbinClientModule> CreateTolbinClientModule() { return Wrapper::Acquire(); }

}  // namespace plx::tolbin_client::detail
