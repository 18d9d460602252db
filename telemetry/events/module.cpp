// The event manager module (see module.h).
#include "telemetry/events/module.h"

#include <utility>

#include "base/log/component/component_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "tasks/threading/atomic_shared_ptr.h"
#include "telemetry/events/binary_forms.h"
#include "telemetry/events/identities.h"
#include "telemetry/events/manager/default_preprocessor.h"
#include "telemetry/events/manager/event_manager_impl.h"
#include "telemetry/events/manager/logging.h"

namespace plx::event_manager::detail {

class ThisModule final : public mi::Module<IModule> {
 public:
  static constexpr const char* type_name = "plx::event_manager::detail::ThisModule";
  static constexpr unsigned longevity = 201018;

  ThisModule() : logger_(std::make_shared<module_logger::logger>(log::Component("evnt_mgr"))) {
    PublishLogger(logger_);
  }
  ~ThisModule() override {
    // The manager's destructor closes it when this was the last reference.
    global_.store(nullptr);
    PublishLogger(nullptr);
  }

  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SetLogFile(const std::wstring& path) override { logger_->set_log_file(path); }

  std::shared_ptr<IEventManager> CreateEventManager() override { return MakeManager(); }

  void InitializeGlobal() override {
    std::shared_ptr<EventManager> expected;
    if (!global_.compare_exchange(expected, MakeManager())) {
      throw exceptions::fatal("Event Manager: Global was already initialized");
    }
  }

  std::shared_ptr<IEventManager> GetGlobal() override {
    std::shared_ptr<EventManager> global = global_.load();
    if (!global) throw exceptions::error(-1, "Event Manager: Using of uninitialized Global event manager");
    return global;
  }

  void CloseGlobal() override {
    std::shared_ptr<EventManager> global = global_.load();
    // Only the caller that empties the slot closes what it held.
    while (global && !global_.compare_exchange(global, nullptr)) {
    }
    if (global) global->Close();
  }

  std::shared_ptr<IEvent> CreateEvent() override { return std::make_shared<EventImpl>(); }

  std::shared_ptr<IEvent> CreateEventFromBinary(DataVersion version, const std::uint8_t* data,
                                                std::size_t size) override {
    CheckEventDataVersion(version);
    return ParseEventData(data, size);
  }

  std::vector<std::uint8_t> SerializeEvent(const std::shared_ptr<const IEvent>& event, DataVersion version) override {
    return Encode(event, CheckEventVersion, CheckEventDataVersion, version, SerializeEventData);
  }

  std::shared_ptr<IProductIdentity> CreateProductIdentityFromBinary(DataVersion version, const std::uint8_t* data,
                                                                    std::size_t size) override {
    CheckIdentityDataVersion(version);
    return ParseProductIdentityData(data, size);
  }

  std::vector<std::uint8_t> SerializeProductIdentity(const std::shared_ptr<const IProductIdentity>& identity,
                                                     DataVersion version) override {
    return Encode(identity, CheckProductIdentityVersion, CheckIdentityDataVersion, version,
                  SerializeProductIdentityData);
  }

  std::shared_ptr<IUserIdentity> CreateUserIdentityFromBinary(DataVersion version, const std::uint8_t* data,
                                                              std::size_t size) override {
    CheckIdentityDataVersion(version);
    return ParseUserIdentityData(data, size);
  }

  std::vector<std::uint8_t> SerializeUserIdentity(const std::shared_ptr<const IUserIdentity>& identity,
                                                  DataVersion version) override {
    return Encode(identity, CheckUserIdentityVersion, CheckIdentityDataVersion, version, SerializeUserIdentityData);
  }

  std::shared_ptr<IUserIdentity> CreateUserIdentity(const std::wstring& uuid, const std::wstring& secondary_id) override {
    return std::make_shared<UserIdentity>(uuid, secondary_id);
  }

  std::shared_ptr<IUserIdentity> CreateUserIdentity(const std::wstring& uuid) override {
    return std::make_shared<UserIdentity>(uuid, L"");
  }

 private:
  static std::shared_ptr<EventManager> MakeManager() {
    auto manager = std::make_shared<EventManager>();
    manager->AddPreprocessor(std::make_shared<DefaultPreprocessor>());
    return manager;
  }

  // The object's interface version, then the data version, then its bytes.
  template <class T>
  static std::vector<std::uint8_t> Encode(const std::shared_ptr<const T>& object, void (*check)(const T&),
                                          void (*check_version)(DataVersion), DataVersion version,
                                          std::vector<std::uint8_t> (*encode)(const T&)) {
    if (!object) throw exceptions::error(-1, "Event Manager: empty argument.");
    check(*object);
    check_version(version);
    return encode(*object);
  }

  std::shared_ptr<module_logger::logger> logger_;
  tasklib::atomic_shared_ptr<EventManager> global_;
};

using Wrapper = mi::ModuleWrapper<ThisModule, IModule, ThisModule>;

std::shared_ptr<IModule> CreateEventManagerModule() { return Wrapper::Acquire(); }

}  // namespace plx::event_manager::detail
