#include "telemetry/client/tolbin_event.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/client/client_settings.h"
#include "telemetry/client/time_zone.h"

namespace plx::tolbin_client {

namespace {

std::atomic<std::uint64_t> EventCounter{0};

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::int64_t kUnixEpochFileTime = 116444736000000000;
constexpr std::int64_t kUnitsPerSecond = 10000000;

bool IsBetaVersion() {
  static const settings::PropertyPath path(L"pxdef://config/Common/VersionType");
  const std::optional<std::wstring> value = ReadTextSetting(path);
  return value && value->size() == 4 && std::equal(value->begin(), value->end(), L"beta", [](wchar_t a, wchar_t b) {
           return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a))) == b;
         });
}

}  // namespace

std::int64_t CurrentEventTime() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t file_time = static_cast<std::int64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
  return file_time - kUnixEpochFileTime;
}

TolbinEvent::TolbinEvent() : time_(CurrentEventTime()), event_number_(EventCounter.fetch_add(1) + 1) {
  if (IsBetaVersion()) params_[L"TLB_APP_BETA"] = ParamValue{ParamValue::Number, {}, 1};
}

void TolbinEvent::SetBlob(std::int32_t type, Blob&& blob) {
  blob_type_ = type;
  blob_ = std::move(blob);
}

void TolbinEvent::SetBlob(std::int32_t type, const Blob& blob) {
  blob_type_ = type;
  blob_ = blob;
}

std::uint64_t TolbinEvent::GetEventCounter() const { return EventCounter.load(); }

void TolbinEvent::SetEventCounter(std::uint64_t value) { EventCounter.store(value); }

void FillEventMessage(const ITolbinEvent& event, tolbin_data::proto::Event& message) {
  message.Clear();
  for (const std::uint32_t id : event.GetType()) message.add_type(static_cast<std::int32_t>(id));
  message.set_time(event.GetTime() / kUnitsPerSecond);
  message.set_time_zone(CurrentTimeZoneMinutes());
  if (event.GetBlobType() != 0) message.set_blob_type(event.GetBlobType());
  if (!event.GetBlob().empty()) message.set_blob(event.GetBlob().data(), event.GetBlob().size());
  for (const auto& [key, value] : event.GetParams()) {
    tolbin_data::proto::CustomParam& param = *message.add_params();
    param.set_key(strings::to_narrow_utf8(key));
    if (value.kind == ParamValue::Text) param.set_value(strings::to_narrow_utf8(value.text));
    if (value.kind == ParamValue::Number) param.set_num_value(value.number);
  }
}

}  // namespace plx::tolbin_client
