#include "telemetry/installer/event_manager.h"

#include <cstdint>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "base/log/front_end.h"
#include "base/log/message_stream.h"
#include "framework/mi/implementations.h"
#include "framework/mi/version_checks.h"
#include "framework/settings/src/property/settings.h"
#include "settings/product_paths/product_paths.h"
#include "telemetry/client/module/tolbin_client_module.h"
#include "telemetry/client/sampling_key.h"
#include "telemetry/events/module.h"
#include "telemetry/installer/default_tolbin_translator.h"
#include "telemetry/installer/ga_translator.h"
#include "telemetry/installer/identity.h"
#include "telemetry/tolbin/interfaces.h"
#include "telemetry/webanalytics/consumer/interfaces.h"

namespace {

namespace em = plx::event_manager;

const plx::log::LogSite kSite("evnt_mgr", "9D4C2E61", __LINE__);

constexpr plx::threading::duration kClientGrace = 10'000'000;

// Added last to the manager: its close comes after those of the consumers before it, which the manager closes
// in order on its own task once its last reference is gone.
class CloseSignal final : public plx::mi::Exportable<em::IEventConsumer> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "EventManager::CloseSignal"; }
  void OnNewProductIdentity(const std::shared_ptr<const em::IProductIdentity>&) override {}
  void OnNewUserIdentity(std::int32_t, const std::shared_ptr<const em::IUserIdentity>&) override {}
  void OnCloseSession(std::int32_t) override {}
  void OnNewEvent(const std::shared_ptr<const em::IEvent>&) override {}
  void OnFlush() override {}
  void OnClose() override {
    const std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return closed_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool closed_ = false;
};

// The four analytics modules, in the order the set-up names the file to them.
void SetLogFiles(const std::wstring& path) {
  em::ModuleInterface().Acquire()->SetLogFile(path);
  em::tolbin::ModuleInterface().Acquire()->SetLogFile(path);
  plx::tolbin_client::ModuleInterface().Acquire()->SetLogFile(path);
  em::google_analytics::ModuleInterface().Acquire()->SetLogFile(path);
}

// An empty name to the modules in the order the end of the set-up detaches them; a module that cannot be
// reached (one of another version) is skipped, and the first such error is raised once the rest are done.
void DetachLogFiles() {
  std::exception_ptr first;
  const auto detach = [&first](auto acquire) {
    try {
      acquire()->SetLogFile(L"");
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  detach([] { return em::tolbin::ModuleInterface().Acquire(); });
  detach([] { return plx::tolbin_client::ModuleInterface().Acquire(); });
  detach([] { return em::google_analytics::ModuleInterface().Acquire(); });
  detach([] { return em::ModuleInterface().Acquire(); });
  if (first) std::rethrow_exception(first);
}

}  // namespace

EventManager::EventManager(const LocalStorage& storage) {
  if (const auto settings = plx::settings::AcquireSettingsModule()) settings->SetIntegrationMode(plx::settings::Local);
  try {
    // A module of another version refuses here, after the modules before it took the name.
    SetLogFiles(PersistentDataFolder() + L"\\Logs\\event_manager.log");
    owns_log_file_ = true;
    const std::uint64_t sampling_id = plx::tolbin_client::DrawSamplingKey();
    std::shared_ptr<em::IEventManager> manager = em::ModuleInterface().Acquire()->CreateEventManager();
    plx::mi::CheckPart(manager);
    const auto client_module = plx::tolbin_client::ModuleInterface().Acquire();
    client_module->SetSamplingKey(sampling_id);
    std::shared_ptr<plx::tolbin_client::ITolbinClient> client = client_module->CreateClient(L"");
    plx::mi::CheckPart(client);

    const auto telemetry = em::tolbin::ModuleInterface().Acquire()->CreateEventConsumer(client);
    telemetry->SetConsumerValue(1);
    telemetry->AddTranslator(1, std::make_shared<plx::antivirus::events::DefaultTolbinTranslator>());
    manager->AddConsumer(telemetry);

    const auto web = em::google_analytics::ModuleInterface().Acquire()->CreateEventConsumer(sampling_id);
    web->SetConsumerValue(3);
    web->AddTranslator(1, 2, std::make_shared<plx::mervik::GaTranslator>());
    manager->AddConsumer(web);

    closed_ = std::make_shared<CloseSignal>();
    manager->AddConsumer(closed_);

    manager->SetProductIdentity(std::make_shared<plx::antivirus::events::Identity>(storage));
    client_ = std::move(client);
    manager_ = std::move(manager);
  } catch (...) {
    // Nothing built is kept: a manager that got this far closes its consumers as it goes. Detaching goes to
    // every module that can be reached; the construction's own error is the one reported.
    try {
      DetachLogFiles();
    } catch (...) {
    }
    throw;
  }
}

EventManager::~EventManager() {
  try {
    // The last reference closes the manager and with it its consumers; the client closes after them.
    manager_.reset();
    if (closed_) static_cast<CloseSignal&>(*closed_).Wait();
    if (client_) {
      client_->Close();
      if (!client_->WaitForAllCurrentlyRunningTasks(kClientGrace)) {
        client_->CancelAllPendingOperations();
        client_->WaitForAllCurrentlyRunningTasks(plx::threading::infinite);
      }
      client_.reset();
    }
    if (owns_log_file_) DetachLogFiles();
  } catch (const std::exception& failure) {
    plx::log::MessageStream(plx::log::level::error, kSite) << failure;
  } catch (...) {
    plx::log::MessageStream(plx::log::level::error, kSite) << "EventManager: unknown error while closing.";
  }
}
