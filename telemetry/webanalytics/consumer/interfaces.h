// The web-analytics consumer's interfaces: the translator that turns events into hit texts, the consumer that
// an event manager feeds (the event consumer's operations and eleven of its own), and the module that makes
// consumers. The module file "evmana_ga.dll" is built in and never loaded.
//
//   auto consumer = plx::event_manager::google_analytics::ModuleInterface().Acquire()->CreateEventConsumer(id);
//
// Threading: see consumer/event_consumer.h; a translator is called on the consumer's queue, one call at a time.
// Slot order is a contract: never reorder operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "net/http/settings/http_settings.h"
#include "net/http/proxy/proxy_settings.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager::google_analytics {

class IEventTranslator : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::google_analytics::IEventTranslator";
  static constexpr unsigned interface_version = 6;

  // False: no answer; true: `divisor` and `bucket` are set.
  virtual bool GetSampling(const IEvent& event, std::int32_t& divisor, std::int32_t& bucket) = 0;
  // False: no answer; true: `tracking_id` is set.
  virtual bool GetTrackingId(const IEvent& event, std::string& tracking_id) = 0;
  virtual void OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) = 0;
  virtual void OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) = 0;
  // The hit's body for `tracking_id`; empty when the translator does not handle the event.
  virtual std::string Translate(const IEvent& event, const std::string& tracking_id) = 0;
};

class IEventConsumer : public event_manager::IEventConsumer {
 public:
  static constexpr const char* ga_type_name = "plx::event_manager::google_analytics::IEventConsumer";
  static constexpr unsigned ga_interface_version = 3;

  virtual unsigned GaInterfaceVersion() const = 0;
  // Kept for the owner; nothing here reads it.
  virtual void SetConsumerValue(std::int32_t value) = 0;
  virtual void SetProxySettings(std::shared_ptr<const net::ProxySettings> settings) = 0;
  // The transport's own proxy settings, else the process-wide ones.
  virtual std::shared_ptr<const net::ProxySettings> GetProxySettings() const = 0;
  // Null fails with "Settings of HttpMessageHandler cannot be null!".
  virtual void SetHttpSettings(std::shared_ptr<const net::HttpSettings> settings) = 0;
  virtual std::shared_ptr<const net::HttpSettings> GetHttpSettings() const = 0;
  virtual std::int32_t GetConsumerValue() const = 0;
  // plx::WrongIfcVersion for a translator of another interface version; accepted also after OnClose.
  virtual void AddTranslator(const std::shared_ptr<IEventTranslator>& translator) = 0;
  virtual void AddTranslator(std::int32_t category, const std::shared_ptr<IEventTranslator>& translator) = 0;
  virtual void AddTranslator(std::int32_t category, std::int32_t action,
                             const std::shared_ptr<IEventTranslator>& translator) = 0;
};

class IModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::event_manager::google_analytics::IModule";
  static constexpr unsigned interface_version = 2;

  // The file of the module's logger ("evnt_ga"); empty: the default log.
  virtual void SetLogFile(const std::wstring& path) = 0;
  // A consumer with no translators that samples with `sampling_id`.
  virtual std::shared_ptr<IEventConsumer> CreateEventConsumer(std::uint64_t sampling_id) = 0;
};

namespace detail {

// The module object, a lifetime singleton of longevity 201019 created on first request.
std::shared_ptr<IModule> CreateEventManagerGaModule();

struct LibraryDescriptor {
  static constexpr const char* name = "evmana_ga.dll";
};

}  // namespace detail

using ModuleInterface = mi::ModuleInterface<IModule, &detail::CreateEventManagerGaModule, detail::LibraryDescriptor>;

}  // namespace plx::event_manager::google_analytics
