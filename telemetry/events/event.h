// The event of the event manager: a three-number type, a time, a Windows session, custom parameters and one
// typed data block (see IEvent in event_manager.h).
//
// Threading: no lock; filled by one thread, then shared read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/mi/implementations.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

class EventImpl final : public mi::Exportable<IEvent> {
 public:
  static constexpr const char* type_name = "plx::event_manager::EventImpl";

  // Type 0.0.0, the system clock's time, the session of this process, data type 1, version 0, no data.
  // error "Failed to get session id of current process." (with the Windows code) when the session is unknown.
  EventImpl();
  // A decoded event: every field as given, no clock or session query.
  EventImpl(const EventType& type, std::int64_t time, std::int32_t session, std::int32_t data_type,
            std::int32_t data_version, std::vector<std::uint8_t> data, CustomParams params);

  unsigned InterfaceVersion() const override { return IEvent::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void SetType(const EventType& type) override { type_ = type; }
  EventType GetType() const override { return type_; }
  void SetData(std::int32_t data_type, std::int32_t data_version, std::vector<std::uint8_t>&& data) override;
  void SetData(std::int32_t data_type, std::int32_t data_version, const std::vector<std::uint8_t>& data) override;
  const std::vector<std::uint8_t>& GetData() const override { return data_; }
  void SetTime(std::int64_t time) override { time_ = time; }
  std::int64_t GetTime() const override { return time_; }
  void SetSessionId(std::int32_t session) override { session_ = session; }
  std::int32_t GetSessionId() const override { return session_; }
  std::int32_t GetDataType() const override { return data_type_; }
  std::int32_t GetDataVersion() const override { return data_version_; }
  CustomParams& GetCustomParams() override { return params_; }
  const CustomParams& GetCustomParams() const override { return params_; }

 private:
  EventType type_;
  std::int64_t time_ = 0;
  std::int32_t session_ = 0;
  std::int32_t data_type_ = 1;
  std::int32_t data_version_ = 0;
  std::vector<std::uint8_t> data_;
  CustomParams params_;
};

// The system clock in 100-nanosecond units since 1970-01-01 00:00 UTC.
std::int64_t CurrentEventTime();

}  // namespace plx::event_manager
