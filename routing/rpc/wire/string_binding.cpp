#include "routing/rpc/wire/string_binding.h"

#include <cstring>

#include "platform/base/errors.h"

namespace plx::event_routing::rpc {

RpcStringGuard::~RpcStringGuard() {
  if (dismissed_) return;
  for (RPC_WSTR* text : {first_, second_}) {
    if (text && *text) RpcStringFreeW(text);
  }
}

std::wstring UuidToWstring(const GUID& uuid) {
  RPC_WSTR text = nullptr;
  const RpcStringGuard guard(&text);
  if (UuidToStringW(&uuid, &text) != RPC_S_OK || !text) return {};
  return text;
}

std::wstring ComposeStringBinding(const std::wstring& endpoint, const GUID& object_uuid) {
  static const GUID nil{};
  std::wstring object;
  if (std::memcmp(&object_uuid, &nil, sizeof(GUID)) != 0) object = UuidToWstring(object_uuid);
  RPC_WSTR composed = nullptr;
  const RpcStringGuard guard(&composed);
  const RPC_STATUS status =
      RpcStringBindingComposeW(object.empty() ? nullptr : object.data(), const_cast<wchar_t*>(L"ncalrpc"), nullptr,
                               const_cast<wchar_t*>(endpoint.c_str()), nullptr, &composed);
  if (status != RPC_S_OK) {
    SetLastError(static_cast<DWORD>(status));
    return {};
  }
  return composed;
}

}  // namespace plx::event_routing::rpc
