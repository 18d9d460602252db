// UUIDs and string bindings of the local RPC runtime: random version-4 UUIDs, their texts, and the
// composition and parsing of "[object@]protseq:[address][[endpoint[,options]]]".
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/random.h>

#include "platform/com/com.h"
#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail::rpc;

namespace {

RPC_WSTR runtime_string(const std::wstring& text) {
  auto* out = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

// Hands `text` to an optional output; false when out of memory.
bool give(RPC_WSTR* out, const std::wstring& text) {
  if (!out) return true;
  *out = runtime_string(text);
  return *out != nullptr;
}

// A narrow runtime text in a wide one; null stays null.
struct widened {
  explicit widened(const unsigned char* text)
      : present(text != nullptr), value(text ? plx::platform::from_utf8(reinterpret_cast<const char*>(text)) : L"") {}
  RPC_WSTR get() { return present ? value.data() : nullptr; }
  bool present;
  std::wstring value;
};

template <class Unit>
RPC_STATUS free_runtime_string(Unit** text) {
  if (!text) return RPC_S_INVALID_ARG;
  std::free(*text);
  *text = nullptr;
  return RPC_S_OK;
}

bool has_any(std::wstring_view text, std::wstring_view characters) {
  return text.find_first_of(characters) != std::wstring_view::npos;
}

}  // namespace

RPC_STATUS WINAPI UuidCreate(UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_ARG;
  UUID u{};
  // The system's entropy, read whole: no per-thread generator state that outlives a pool thread.
  if (getrandom(&u, sizeof(u), 0) != static_cast<ssize_t>(sizeof(u))) return RPC_S_OUT_OF_MEMORY;
  u.Data3 = static_cast<std::uint16_t>((u.Data3 & 0x0FFF) | 0x4000);
  u.Data4[0] = static_cast<std::uint8_t>((u.Data4[0] & 0x3F) | 0x80);
  *uuid = u;
  return RPC_S_OK;
}

HRESULT WINAPI CoCreateGuid(GUID* guid) { return UuidCreate(guid) == RPC_S_OK ? S_OK : E_INVALIDARG; }

RPC_STATUS WINAPI UuidToStringW(const UUID* uuid, RPC_WSTR* text) {
  if (!text) return RPC_S_INVALID_ARG;
  static const UUID nil{};
  *text = runtime_string(uuid_text(uuid ? *uuid : nil));
  return *text ? RPC_S_OK : RPC_S_OUT_OF_MEMORY;
}

RPC_STATUS WINAPI UuidFromStringW(RPC_WSTR text, UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_ARG;
  if (!text) {
    *uuid = UUID{};
    return RPC_S_OK;
  }
  return parse_uuid(text, *uuid) ? RPC_S_OK : RPC_S_INVALID_STRING_UUID;
}

RPC_STATUS WINAPI RpcStringFreeW(RPC_WSTR* text) { return free_runtime_string(text); }

RPC_STATUS WINAPI RpcStringBindingComposeW(RPC_WSTR object_uuid, RPC_WSTR protseq, RPC_WSTR network_address,
                                           RPC_WSTR endpoint, RPC_WSTR options, RPC_WSTR* string_binding) {
  if (!string_binding) return RPC_S_INVALID_ARG;
  const std::wstring_view object = object_uuid ? object_uuid : L"";
  const std::wstring_view sequence = protseq ? protseq : L"";
  const std::wstring_view address = network_address ? network_address : L"";
  const std::wstring_view name = endpoint ? endpoint : L"";
  const std::wstring_view option = options ? options : L"";
  GUID parsed{};
  if (!object.empty() && !parse_uuid(object, parsed)) return RPC_S_INVALID_STRING_UUID;
  if (has_any(sequence, L"@:[],")) return RPC_S_INVALID_RPC_PROTSEQ;
  if (has_any(address, L"@[],")) return RPC_S_INVALID_STRING_BINDING;
  if (has_any(name, L"[],")) return RPC_S_INVALID_ENDPOINT_FORMAT;
  if (has_any(option, L"[]")) return RPC_S_INVALID_STRING_BINDING;
  std::wstring text;
  if (!object.empty()) {
    text += object;
    text += L'@';
  }
  text += sequence;
  text += L':';
  text += address;
  if (!name.empty() || !option.empty()) {
    text += L'[';
    text += name;
    if (!option.empty()) {
      text += L',';
      text += option;
    }
    text += L']';
  }
  *string_binding = runtime_string(text);
  return *string_binding ? RPC_S_OK : RPC_S_OUT_OF_MEMORY;
}

RPC_STATUS WINAPI RpcStringBindingParseW(RPC_WSTR string_binding, RPC_WSTR* object_uuid, RPC_WSTR* protseq,
                                         RPC_WSTR* network_address, RPC_WSTR* endpoint, RPC_WSTR* options) {
  if (!string_binding) return RPC_S_INVALID_STRING_BINDING;
  std::wstring_view text(string_binding);
  std::wstring object;
  if (const auto at = text.find(L'@'); at != std::wstring_view::npos) {
    object = text.substr(0, at);
    text.remove_prefix(at + 1);
    GUID parsed{};
    if (!parse_uuid(object, parsed)) return RPC_S_INVALID_STRING_UUID;
  }
  const auto colon = text.find(L':');
  if (colon == std::wstring_view::npos) return RPC_S_INVALID_STRING_BINDING;
  const std::wstring sequence(text.substr(0, colon));
  if (sequence.empty() || has_any(sequence, L"[],")) return RPC_S_INVALID_RPC_PROTSEQ;
  text.remove_prefix(colon + 1);
  std::wstring address;
  std::wstring name;
  std::wstring option;
  const auto open = text.find(L'[');
  address = text.substr(0, open);
  if (has_any(address, L"],")) return RPC_S_INVALID_STRING_BINDING;
  if (open != std::wstring_view::npos) {
    std::wstring_view inside = text.substr(open + 1);
    if (inside.empty() || inside.back() != L']') return RPC_S_INVALID_STRING_BINDING;
    inside.remove_suffix(1);
    if (has_any(inside, L"[]")) return RPC_S_INVALID_STRING_BINDING;
    const auto comma = inside.find(L',');
    name = inside.substr(0, comma);
    if (comma != std::wstring_view::npos) option = inside.substr(comma + 1);
    constexpr std::wstring_view k_prefix = L"endpoint=";
    if (name.compare(0, k_prefix.size(), k_prefix) == 0) name.erase(0, k_prefix.size());
  }
  RPC_WSTR* outputs[] = {object_uuid, protseq, network_address, endpoint, options};
  const std::wstring* values[] = {&object, &sequence, &address, &name, &option};
  for (int i = 0; i < 5; ++i) {
    if (!give(outputs[i], *values[i])) {
      for (int j = 0; j < i; ++j) {
        if (outputs[j]) RpcStringFreeW(outputs[j]);
      }
      return RPC_S_OUT_OF_MEMORY;
    }
  }
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* text) { return free_runtime_string(text); }

RPC_STATUS WINAPI RpcStringBindingComposeA(RPC_CSTR object_uuid, RPC_CSTR protseq, RPC_CSTR network_address,
                                           RPC_CSTR endpoint, RPC_CSTR options, RPC_CSTR* string_binding) {
  if (!string_binding) return RPC_S_INVALID_ARG;
  widened object(object_uuid), sequence(protseq), address(network_address), name(endpoint), option(options);
  RPC_WSTR wide = nullptr;
  const RPC_STATUS status =
      RpcStringBindingComposeW(object.get(), sequence.get(), address.get(), name.get(), option.get(), &wide);
  if (status != RPC_S_OK) return status;
  const std::string narrow = plx::platform::to_utf8(wide);
  RpcStringFreeW(&wide);
  auto* out = static_cast<unsigned char*>(std::malloc(narrow.size() + 1));
  if (!out) return RPC_S_OUT_OF_MEMORY;
  std::memcpy(out, narrow.c_str(), narrow.size() + 1);
  *string_binding = out;
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcBindingFromStringBindingA(RPC_CSTR string_binding, RPC_BINDING_HANDLE* binding) {
  if (!string_binding) return RPC_S_INVALID_STRING_BINDING;
  widened text(string_binding);
  return RpcBindingFromStringBindingW(text.get(), binding);
}
