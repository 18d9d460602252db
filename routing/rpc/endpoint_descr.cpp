/*
 * Translates between an endpoint's descriptor and the texts that name it. Text with the binding
 * prefix goes through the Windows RPC parser, and any other text becomes a plain name; in the
 * other direction the session number is added for a per-session endpoint. Descriptors read from
 * text have kind 0, so a name such as "bus:2" stays whole and gets no second suffix when it is
 * written again. Text that can't be read gives an empty descriptor, so callers check for an empty
 * name.
 */
#include "routing/rpc/endpoint_descr.h"

#include <cstring>

#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "routing/rpc/wire/string_binding.h"

namespace plx::event_routing::rpc {

namespace {

constexpr std::wstring_view k_binding_prefix = L"binding_str=";

// An absent parameter and one with empty text look the same to the caller, which then tries its
// next source.
std::wstring ParameterText(const routing_parameters& parameters, const char* name) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return {};
  return strings::FromUtf8(found->second.textValue.data(), found->second.textValue.size());
}

bool nil(const GUID& uuid) {
  static const GUID zero{};
  return std::memcmp(&uuid, &zero, sizeof(GUID)) == 0;
}

}  // namespace

std::wstring endpoint_descr::GetEndpointName(std::uint32_t session) const {
  if (kind == endpoint_kind_global) return name;
  if (kind == endpoint_kind_per_session) return name + L":" + std::to_wstring(session);
  return {};
}

// A plain name has no place for an object UUID, so an endpoint with one must be written as a
// prefixed binding, which FromConnectionString can read back.
std::wstring endpoint_descr::GetConnectionString(std::uint32_t session) const {
  const std::wstring endpoint = GetEndpointName(session);
  if (nil(object_uuid)) return endpoint;
  return std::wstring(k_binding_prefix) + ComposeStringBinding(endpoint, object_uuid);
}

endpoint_descr endpoint_descr::FromStringBinding(const std::wstring& binding) {
  RPC_WSTR object = nullptr;
  RPC_WSTR endpoint = nullptr;
  // The guard gets the addresses while both pointers are still null, so it covers the strings that
  // the parse allocates, on each return below.
  const RpcStringGuard guard(&object, &endpoint);
  const RPC_STATUS status =
      RpcStringBindingParseW(const_cast<wchar_t*>(binding.c_str()), &object, nullptr, nullptr, &endpoint, nullptr);
  if (status != RPC_S_OK) {
    SetLastError(static_cast<DWORD>(status));
    return {};
  }
  endpoint_descr out;
  if (!endpoint || !*endpoint) return {};
  // On failure a fresh descriptor is returned, not `out`, so no half-filled one gets away.
  if (object && *object && UuidFromStringW(object, &out.object_uuid) != RPC_S_OK) return {};
  out.name = endpoint;
  return out;
}

endpoint_descr endpoint_descr::FromConnectionString(const std::wstring& text) {
  // Text shorter than the prefix, even empty text, compares unequal without throwing, because
  // position 0 is valid in any string.
  if (text.compare(0, k_binding_prefix.size(), k_binding_prefix) != 0) return endpoint_descr{text, 0, {}};
  return FromStringBinding(text.substr(k_binding_prefix.size()));
}

// Members are initialised in the order of their declaration: `endpoint_name` must stay declared
// before the bindings made from it, and `string_binding` before `object_binding`.
full_endpoint_descr::full_endpoint_descr(const endpoint_descr& description, std::uint32_t session)
    : kind(description.kind),
      endpoint_name(description.GetEndpointName(session)),
      connection_string(description.GetConnectionString(session)),
      string_binding(ComposeStringBinding(endpoint_name, description.object_uuid)),
      object_binding(string_binding),  // the same text
      plain_binding(ComposeStringBinding(endpoint_name, GUID{})),
      object_uuid(description.object_uuid) {}

// The first parameter with text decides: an id that can't be parsed gives the empty descriptor,
// and the name isn't tried.
endpoint_descr GetReceiverEndpointDescr(const routing_parameters& parameters) {
  if (const std::wstring id = ParameterText(parameters, "rpc_receiver_endpoint_id"); !id.empty()) {
    return endpoint_descr::FromStringBinding(id);
  }
  if (const std::wstring name = ParameterText(parameters, "rpc_receiver_endpoint_name"); !name.empty()) {
    return endpoint_descr::FromConnectionString(name);
  }
  return {};
}

// The session passed here has no effect, since a descriptor read from text is of kind 0.
std::wstring CanonicalConnectionString(const std::wstring& text) {
  return endpoint_descr::FromConnectionString(text).GetConnectionString(0);
}

full_endpoint_descr DescribeCallBinding(RPC_BINDING_HANDLE binding) {
  RPC_WSTR text = nullptr;
  const RpcStringGuard guard(&text);
  if (RpcBindingToStringBindingW(binding, &text) != RPC_S_OK || !text) return {};
  // The binding's endpoint already carries its session, as in "bus:2", so it is described as kind
  // 0 and session 0 adds nothing.
  return full_endpoint_descr(endpoint_descr::FromStringBinding(text), 0);
}

}  // namespace plx::event_routing::rpc
