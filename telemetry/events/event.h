// A telemetry event of the event manager as its senders build it: an exported event object that knows its
// dotted type ("1.13.5"). The event manager's subsystem extends the event (parameters, payloads) in place.
//
// Threading: an event is built by one thread and then only read; MakeEvent may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/mi/implementations.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

class Event final : public mi::Exportable<IEvent> {
 public:
  static constexpr const char* type_name = "plx::event_manager::Event";

  unsigned InterfaceVersion() const override { return IEvent::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SetType(std::int32_t first, std::int32_t second, std::int32_t third);
  // "first.second.third" in decimal; empty until SetType.
  const std::string& Type() const { return type_; }
  // The event's custom parameters (UTF-8 names and values); a message an event carries is one parameter
  // named after the message with its fields as "Message.field".
  void SetParameter(const std::string& name, const std::string& value) { parameters_[name] = value; }
  const std::map<std::string, std::string>& Parameters() const { return parameters_; }

 private:
  std::string type_;
  std::map<std::string, std::string> parameters_;
};

// A new event of type first.second.third.
std::shared_ptr<Event> MakeEvent(std::int32_t first, std::int32_t second, std::int32_t third);

}  // namespace plx::event_manager

namespace plx::antivirus::events {

// 1.26.1 with the "PshData" message holding `psh` (UTF-8).
std::shared_ptr<event_manager::Event> MakePshDataEvent(const std::string& psh);
// 1.27.1 with the "Pgdwlid" message holding each id that is not empty (UTF-8).
std::shared_ptr<event_manager::Event> MakePgdwlidEvent(const std::string& page_download_id,
                                                       const std::string& landing_page_id);

}  // namespace plx::antivirus::events
