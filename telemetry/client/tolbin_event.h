// The telemetry event: the unit that components report (a type, a time, an optional blob and named
// parameters, with the record format that carries it and the record-data mask of the v4 format), its
// interface `ITolbinEvent` and the filling of the format-1 `Event` message from it.
//
// Threading: an event is not locked; it belongs to the thread that fills it until it is handed to a product
// client. The process-wide event counter is updated atomically, so concurrent creation gives distinct numbers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"

namespace plx::tolbin_data::proto {
class Event;
}

namespace plx::tolbin_client {

using EventType = std::vector<std::uint32_t>;
using Blob = std::vector<std::uint8_t>;

struct ParamValue {
  enum Kind : std::int32_t { None = 0, Text = 1, Number = 2 };
  std::int32_t kind = None;
  std::wstring text;        // for Text
  std::int64_t number = 0;  // for Number
};

// Keys in the order of their UTF-16 code units, as where wchar_t has 16 bits.
using ParamMap = std::map<std::wstring, ParamValue, platform::utf16_less>;

class ITolbinEvent : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::ITolbinEvent";
  static constexpr unsigned interface_version = 2;

  virtual const EventType& GetType() const = 0;
  virtual void SetType(const EventType& type) = 0;
  // 100-ns units since 1970-01-01 00:00 UTC.
  virtual std::int64_t GetTime() const = 0;
  virtual void SetTime(std::int64_t time) = 0;
  virtual std::int32_t GetBlobType() const = 0;
  virtual const Blob& GetBlob() const = 0;
  virtual void SetBlob(std::int32_t type, Blob&& blob) = 0;
  virtual void SetBlob(std::int32_t type, const Blob& blob) = 0;
  virtual ParamMap& GetParams() = 0;
  virtual const ParamMap& GetParams() const = 0;
  virtual std::int32_t GetRecordFormat() const = 0;
  virtual void SetRecordFormat(std::int32_t format) = 0;
  virtual std::int32_t GetRecordDataMask() const = 0;
  virtual void SetRecordDataMask(std::int32_t mask) = 0;
  // These two act on the process-wide event counter, not on this event.
  virtual std::uint64_t GetEventCounter() const = 0;
  virtual void SetEventCounter(std::uint64_t value) = 0;
};

class TolbinEvent final : public mi::Exportable<ITolbinEvent> {
 public:
  static constexpr const char* type_name = "plx::tolbin_client::TolbinEvent";

  // The initial state: empty type, the current system time, no blob, format 1, mask -1, the next event
  // number; with "pxdef://config/Common/VersionType" "beta" (any case) the parameter "TLB_APP_BETA" = 1.
  TolbinEvent();
  // A copy keeps the event number.
  TolbinEvent(const TolbinEvent&) = default;
  TolbinEvent& operator=(const TolbinEvent&) = default;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  const EventType& GetType() const override { return type_; }
  void SetType(const EventType& type) override { type_ = type; }
  std::int64_t GetTime() const override { return time_; }
  void SetTime(std::int64_t time) override { time_ = time; }
  std::int32_t GetBlobType() const override { return blob_type_; }
  const Blob& GetBlob() const override { return blob_; }
  void SetBlob(std::int32_t type, Blob&& blob) override;
  void SetBlob(std::int32_t type, const Blob& blob) override;
  ParamMap& GetParams() override { return params_; }
  const ParamMap& GetParams() const override { return params_; }
  std::int32_t GetRecordFormat() const override { return record_format_; }
  void SetRecordFormat(std::int32_t format) override { record_format_ = format; }
  std::int32_t GetRecordDataMask() const override { return record_data_mask_; }
  void SetRecordDataMask(std::int32_t mask) override { record_data_mask_ = mask; }
  std::uint64_t GetEventCounter() const override;
  void SetEventCounter(std::uint64_t value) override;

  std::uint64_t GetEventNumber() const { return event_number_; }

 private:
  EventType type_;
  std::int64_t time_ = 0;
  std::int32_t blob_type_ = 0;
  Blob blob_;
  ParamMap params_;
  std::int32_t record_format_ = 1;
  std::int32_t record_data_mask_ = -1;
  std::uint64_t event_number_ = 0;
};

// The current system time in 100-ns units since 1970-01-01 00:00 UTC.
std::int64_t CurrentEventTime();

// Fills the format-1 message from the event: cleared first; type, time in whole seconds (toward zero), the
// current time zone, blob type and blob only when set, and the parameters in key order in UTF-8.
void FillEventMessage(const ITolbinEvent& event, tolbin_data::proto::Event& message);

}  // namespace plx::tolbin_client
