// The telemetry consumer's module (see interfaces.h).
#include "base/log/component/component_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "telemetry/tolbin/event_consumer.h"
#include "telemetry/tolbin/interfaces.h"
#include "telemetry/tolbin/translation.h"
#include "telemetry/tolbin/translators.h"

namespace plx::event_manager::tolbin::detail {

namespace {

const IEvent& CheckedEvent(const std::shared_ptr<const IEvent>& event) {
  if (!event) throw exceptions::error(-1, "Event manager: empty argument.");
  CheckEventVersion(*event);
  return *event;
}

}  // namespace

class ThisModule final : public mi::Module<IModule> {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::detail::ThisModule";
  static constexpr unsigned longevity = 201022;

  ThisModule() : logger_(std::make_shared<module_logger::logger>(log::Component("evnt_tolbin"))) {}

  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SetLogFile(const std::wstring& path) override { logger_->set_log_file(path); }

  std::shared_ptr<tolbin::IEventConsumer> CreateEventConsumer(
      const std::shared_ptr<tolbin_client::ITolbinClient>& client) override {
    return std::make_shared<EventConsumer>(client, logger_);
  }
  tolbin_client::EventType GetTolbinEventId(const std::shared_ptr<const IEvent>& event) override {
    return tolbin::GetTolbinEventId(CheckedEvent(event));
  }
  std::shared_ptr<tolbin_client::ITolbinEvent> MakeTolbinEvent(const std::shared_ptr<const IEvent>& event,
                                                               const tolbin_client::EventType& id) override {
    CheckedEvent(event);
    return tolbin::MakeTolbinEvent(event, id);
  }
  std::shared_ptr<IEventTranslator> CreateDefaultTranslator(std::int32_t product_code) override {
    return std::make_shared<DefaultTolbinTranslatorImpl>(product_code);
  }

 private:
  std::shared_ptr<module_logger::logger> logger_;
};

using Wrapper = mi::ModuleWrapper<ThisModule, IModule, ThisModule>;

std::shared_ptr<IModule> CreateEventManagerTolbinModule() { return Wrapper::Acquire(); }

}  // namespace plx::event_manager::tolbin::detail
