// CLSIDFromString for the braced GUID form; ProgIDs are not registered on this machine.
#include <string_view>

#include "platform/com/com.h"
#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/machine/environment/known_folders.h"

HRESULT WINAPI CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  const std::wstring_view s(text);
  if (s.size() != 38 || s[0] != L'{' || s[37] != L'}') return CO_E_CLASSSTRING;
  CLSID out{};
  if (!plx::platform::detail::rpc::parse_uuid(s.substr(1, 36), out)) return CO_E_CLASSSTRING;
  *clsid = out;
  return S_OK;
}
