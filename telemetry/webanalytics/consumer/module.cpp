// The web-analytics consumer's module (see interfaces.h).
#include "base/log/component/component_logger.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "telemetry/webanalytics/consumer/event_consumer.h"
#include "telemetry/webanalytics/consumer/interfaces.h"

namespace plx::event_manager::google_analytics::detail {

class ThisModule final : public mi::Module<IModule> {
 public:
  static constexpr const char* type_name = "plx::event_manager::google_analytics::detail::ThisModule";
  static constexpr unsigned longevity = 201019;

  // The component name "evnt_ga" is the mark by which the consumer's log lines are told from those
  // of other components; the tests filter on it.
  ThisModule() : logger_(std::make_shared<module_logger::logger>(log::Component("evnt_ga"))) {}

  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Acts on the logger that every consumer of this module is handed, not on one consumer alone.
  void SetLogFile(const std::wstring& path) override { logger_->set_log_file(path); }

  // Passes the module's own logger instead of making a new one, so consumers differ only in their
  // sampling id, which decides the hits that are sampled.
  std::shared_ptr<google_analytics::IEventConsumer> CreateEventConsumer(std::uint64_t sampling_id) override {
    return std::make_shared<EventConsumer>(sampling_id, logger_);
  }

 private:
  std::shared_ptr<module_logger::logger> logger_;
};

using Wrapper = mi::ModuleWrapper<ThisModule, IModule, ThisModule>;

std::shared_ptr<IModule> CreateEventManagerGaModule() { return Wrapper::Acquire(); }

}  // namespace plx::event_manager::google_analytics::detail
