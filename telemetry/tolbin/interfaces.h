// The telemetry consumer's interfaces: the translator that turns an event of the event manager into a
// telemetry event with the product code of its product client, the consumer that an event manager feeds (the
// event consumer's operations and six of its own), and the module that makes consumers and offers the
// translation to other translators. The module file "evmana_tolbin.dll" is built in and never loaded.
//
//   auto consumer = plx::event_manager::tolbin::ModuleInterface().Acquire()->CreateEventConsumer(client);
//
// Threading: see event_consumer.h; a translator is called on the consumer's queue, one call at a time, with
// the consumer's translator lock held. Slot order is a contract: never reorder operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "telemetry/client/module/client/client_interfaces.h"
#include "telemetry/client/tolbin_event.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager::tolbin {

// A translation counts only when the product code is not -1 and the event is present.
struct TranslationResult {
  std::int32_t product_code = -1;
  std::shared_ptr<tolbin_client::ITolbinEvent> event;

  bool Counts() const { return product_code != -1 && event != nullptr; }
};

class IEventTranslator : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::IEventTranslator";
  static constexpr unsigned interface_version = 2;

  virtual TranslationResult Translate(const std::shared_ptr<const IEvent>& event) = 0;
};

class IEventConsumer : public event_manager::IEventConsumer {
 public:
  static constexpr const char* tolbin_type_name = "plx::event_manager::tolbin::IEventConsumer";
  static constexpr unsigned tolbin_interface_version = 3;

  virtual unsigned TolbinInterfaceVersion() const = 0;
  // Kept for the owner; nothing here reads it. Allowed after OnClose.
  virtual void SetConsumerValue(std::int32_t value) = 0;
  virtual std::int32_t GetConsumerValue() const = 0;
  // error "...Translator added after tolbin consumer was closed." once closed; plx::WrongIfcVersion for a
  // translator of another interface version.
  virtual void AddTranslator(const std::shared_ptr<IEventTranslator>& translator) = 0;
  virtual void AddTranslator(std::int32_t first, const std::shared_ptr<IEventTranslator>& translator) = 0;
  virtual void AddTranslator(std::int32_t first, std::int32_t second,
                             const std::shared_ptr<IEventTranslator>& translator) = 0;
};

class IModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::event_manager::tolbin::IModule";
  static constexpr unsigned interface_version = 5;

  // The file of the module's logger ("evnt_tolbin"); empty: the default log.
  virtual void SetLogFile(const std::wstring& path) = 0;
  // plx::WrongIfcVersion for a client of another interface version.
  virtual std::shared_ptr<IEventConsumer> CreateEventConsumer(
      const std::shared_ptr<tolbin_client::ITolbinClient>& client) = 0;
  // The id and event of translation.h, after the event's version check.
  virtual tolbin_client::EventType GetTolbinEventId(const std::shared_ptr<const IEvent>& event) = 0;
  virtual std::shared_ptr<tolbin_client::ITolbinEvent> MakeTolbinEvent(const std::shared_ptr<const IEvent>& event,
                                                                       const tolbin_client::EventType& id) = 0;
  // A translator of every event to `product_code`, its id by the rule of translation.h.
  virtual std::shared_ptr<IEventTranslator> CreateDefaultTranslator(std::int32_t product_code) = 0;
};

namespace detail {

// The module object, a lifetime singleton of longevity 201022 created on first request.
std::shared_ptr<IModule> CreateEventManagerTolbinModule();

struct LibraryDescriptor {
  static constexpr const char* name = "evmana_tolbin.dll";
};

}  // namespace detail

using ModuleInterface =
    mi::ModuleInterface<IModule, &detail::CreateEventManagerTolbinModule, detail::LibraryDescriptor>;

}  // namespace plx::event_manager::tolbin
