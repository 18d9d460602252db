#include "telemetry/tolbin/translation.h"

#include "framework/exceptions/exceptions.h"
#include "framework/mi/version_checks.h"
#include "products/identity/this_product.h"
#include "telemetry/client/module/tolbin_client_module.h"

namespace plx::event_manager::tolbin {

namespace {

// The qualifier bits of an Ostrel event type: bit 31 clear, bit 30 set, bits 28 and 29 clear.
constexpr std::uint32_t kQualifierMask = 0xF0000000u;
constexpr std::uint32_t kOstrelQualifier = 0x40000000u;

bool IsReserved(const std::wstring& key) { return key.rfind(kReservedPrefix, 0) == 0; }

}  // namespace

tolbin_client::EventType GetTolbinEventId(const IEvent& event) {
  const CustomParams& params = event.GetCustomParams();
  if (const auto found = params.find(kEventIdParam); found != params.end()) {
    return ParseEventType(found->second.string_value);
  }
  const EventType type = event.GetType();
  const auto u = [](std::int32_t n) { return static_cast<std::uint32_t>(n); };
  const std::int32_t data_type = event.GetDataType();
  if (data_type == -1) return {u(type.second), u(type.third)};
  return {u(type.first), u(data_type), u(type.second), u(type.third)};
}

std::shared_ptr<tolbin_client::ITolbinEvent> MakeTolbinEvent(const std::shared_ptr<const IEvent>& event,
                                                             const tolbin_client::EventType& id) {
  if (!event) return nullptr;
  std::shared_ptr<tolbin_client::ITolbinEvent> made = CreateTolbinEvent();
  made->SetType(id);
  made->SetTime(event->GetTime());
  tolbin_client::ParamMap& out = made->GetParams();
  for (const auto& [key, value] : event->GetCustomParams()) {
    if (id.empty() && key == kEventIdParam) made->SetType(ParseEventType(value.string_value));
    if (IsReserved(key)) continue;
    if (value.type == CustomParamType::String) {
      out[key] = tolbin_client::ParamValue{tolbin_client::ParamValue::Text, value.string_value, 0};
    } else if (value.type == CustomParamType::Integer) {
      out[key] = tolbin_client::ParamValue{tolbin_client::ParamValue::Number, {}, value.int_value};
    }
  }
  made->SetBlob(event->GetDataVersion(), event->GetData());
  if (IsOstrelEventType(event->GetType()) || event->GetDataType() == -1) made->SetRecordFormat(3);
  ApplyRemovedRecordData(*event, *made);
  return made;
}

void ApplyRemovedRecordData(const IEvent& event, tolbin_client::ITolbinEvent& tolbin_event) {
  const CustomParams& params = event.GetCustomParams();
  const auto found = params.find(kRemovedRecordDataParam);
  if (found == params.end() || found->second.type != CustomParamType::Integer) return;
  const auto removed = static_cast<std::uint32_t>(found->second.int_value);
  const auto flags = static_cast<std::uint32_t>(tolbin_event.GetRecordDataMask());
  tolbin_event.SetRecordDataMask(static_cast<std::int32_t>(flags & ~removed));
}

std::int32_t MapProductCodeByBrand(std::int32_t product_code) {
  if (product_code != 1) return product_code;
  return MapProductCodeByBrand(product_code, branding::GetThisBrand(), branding::IsThisDoradSuite());
}

std::int32_t MapProductCodeByBrand(std::int32_t product_code, branding::Brand brand, bool suite) {
  if (product_code != 1) return product_code;
  switch (brand) {
    case branding::Brand::dorad:
      return suite ? 256 : 1;
    case branding::Brand::xal:
      return 64;
    case branding::Brand::yelda:
      return 500;
    case branding::Brand::tolvar:
      return 600;
    default:
      throw exceptions::fatal("Invalid brand");
  }
}

bool IsOstrelEventType(const EventType& type) {
  return (static_cast<std::uint32_t>(type.first) & kQualifierMask) == kOstrelQualifier;
}

std::shared_ptr<tolbin_client::ITolbinEvent> CreateTolbinEvent() {
  std::shared_ptr<tolbin_client::ITolbinEvent> event = tolbin_client::ModuleInterface().Acquire()->CreateEvent();
  mi::CheckPart(event);
  if (!event) throw exceptions::error(-1, "Event manager - Tolbin consumer: no telemetry event was created.");
  return event;
}

}  // namespace plx::event_manager::tolbin
