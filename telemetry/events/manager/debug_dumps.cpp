// Debug dumps of identities and events (see debug_dumps.h).
#include "telemetry/events/manager/debug_dumps.h"

#include <string>
#include <vector>

#include "platform/base/wide.h"

namespace plx::event_manager::detail {

namespace {

// Builds log text from identities and events by asking their getters, without changing them. The
// two helpers turn a getter that answers true into one labelled line and skip one that answers
// false. Each line is preceded by its break, so a dump has no trailing break and a headline with
// nothing to add stays a single line.
constexpr const wchar_t* kBreak = L"\r\n";

// The getter's answer decides, not the number: a present 0 prints "label=0", an absent value
// prints nothing.
template <class Getter>
void Number(std::wstring& out, const wchar_t* label, Getter get) {
  int value = 0;
  if (get(value)) out.append(kBreak).append(label).append(L"=").append(std::to_wstring(value));
}

// A text that is present but empty still prints "label=", which tells it apart from an absent one.
template <class Getter>
void Text(std::wstring& out, const wchar_t* label, Getter get) {
  std::wstring value;
  if (get(value)) out.append(kBreak).append(label).append(L"=").append(value);
}

}  // namespace

// Backend environment, language, account ids and repository id are not part of the dump.
std::wstring DumpProductIdentity(const IProductIdentity& id) {
  std::wstring out = L"Identity:";
  Number(out, L"ProductCode", [&](int& v) { return id.GetProductCode(v); });
  Number(out, L"ProductVariant", [&](int& v) { return id.GetProductVariant(v); });
  Text(out, L"ProductDescription", [&](std::wstring& v) { return id.GetProductDescription(v); });
  Number(out, L"InternalVersion", [&](int& v) { return id.GetInternalVersion(v); });
  Number(out, L"BuildVariant", [&](int& v) { return id.GetBuildVariant(v); });
  Text(out, L"PartnerId", [&](std::wstring& v) { return id.GetPartnerId(v); });
  Text(out, L"HwId", [&](std::wstring& v) { return id.GetHwId(v); });
  Text(out, L"Guid", [&](std::wstring& v) { return id.GetGuid(v); });
  Text(out, L"VpnName", [&](std::wstring& v) { return id.GetVpnName(v); });
  Text(out, L"EndpointId", [&](std::wstring& v) { return id.GetEndpointId(v); });
  Text(out, L"FingerPrint", [&](std::wstring& v) { return id.GetFingerPrint(v); });
  Text(out, L"TenantId", [&](std::wstring& v) { return id.GetTenantId(v); });
  const std::vector<std::string> ids = id.GetCustomDataIds();
  if (!ids.empty()) {
    out.append(kBreak).append(L"CustomDataIds:");
    for (const std::string& name : ids) {
      // A fresh vector for each id keeps one block's size from showing up under the next. Only the
      // size is printed, as in "tolbin::ostrel_product: 12 bytes".
      std::vector<std::uint8_t> data;
      out.append(kBreak).append(L"\t").append(platform::from_utf8(name));
      if (id.GetCustomData(name, data)) {
        out.append(L": ").append(std::to_wstring(data.size())).append(L" bytes");
      } else {
        out.append(L": no data");
      }
    }
  }
  return out;
}

// The secondary id is left out of the log text.
std::wstring DumpUserIdentity(std::int32_t session, const IUserIdentity& identity) {
  std::wstring out = L"User identity for session:" + std::to_wstring(session);
  Text(out, L"Uuid", [&](std::wstring& v) { return identity.GetUuid(v); });
  return out;
}

std::wstring DumpEvent(const IEvent& event) {
  const EventType type = event.GetType();
  // Bits 28 to 30 of the first number are a qualifier of the consumers.
  const std::int32_t first = static_cast<std::int32_t>(static_cast<std::uint32_t>(type.first) & 0x8FFFFFFFu);
  // The mask keeps the sign bit, so 0x10000005 prints as 5 but -1 prints as -1879048193: an event
  // (-1, 1, 3) appears as "Event: -1879048193.1.3".
  std::wstring out = L"Event: " + std::to_wstring(first) + L"." + std::to_wstring(type.second) + L"." +
                     std::to_wstring(type.third);
  // Parameters come in the map's name order. One of type None prints its name and "=" with no
  // value.
  for (const auto& [name, value] : event.GetCustomParams()) {
    out.append(kBreak).append(name).append(L"=");
    if (value.type == CustomParamType::String) out.append(value.string_value);
    if (value.type == CustomParamType::Integer) out.append(std::to_wstring(value.int_value));
  }
  // Type and version are shown only beside actual bytes; an event without data gets no "Blob" line
  // even if they are set.
  if (!event.GetData().empty()) {
    out.append(kBreak)
        .append(L"Blob: schema=")
        .append(std::to_wstring(event.GetDataType()))
        .append(L", version=")
        .append(std::to_wstring(event.GetDataVersion()))
        .append(L", size=")
        .append(std::to_wstring(event.GetData().size()));
  }
  return out;
}

}  // namespace plx::event_manager::detail
