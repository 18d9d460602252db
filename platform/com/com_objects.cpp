// BSTR texts, VARIANT values and the creation of the machine's COM objects.
#include "platform/com/com_objects.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/com/com.h"
#include "platform/com/network_list.h"
#include "platform/com/security_center.h"
#include "platform/com/winsat.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace plx::platform::detail {
// The classes of security_center.cpp.
HRESULT create_security_center_object(const CLSID& clsid, const IID& iid, void** object);
// The classes of shell_objects.cpp.
HRESULT create_shell_object(const CLSID& clsid, const IID& iid, void** object);
// The class of task_scheduler.cpp.
HRESULT create_task_scheduler_object(const CLSID& clsid, const IID& iid, void** object);
HRESULT create_shell_link_object(const CLSID& clsid, const IID& iid, void** object);
// The class of taskbar_list.cpp.
HRESULT create_taskbar_list_object(const CLSID& clsid, const IID& iid, void** object);
// The class of file_dialog.cpp.
HRESULT create_file_dialog_object(const CLSID& clsid, const IID& iid, void** object);
}  // namespace plx::platform::detail

BSTR WINAPI SysAllocString(const wchar_t* text) {
  if (!text) return nullptr;
  const std::size_t length = std::wcslen(text);
  auto* block =
      static_cast<std::uint8_t*>(::operator new(sizeof(std::size_t) + (length + 1) * sizeof(wchar_t), std::nothrow));
  if (!block) return nullptr;
  std::memcpy(block, &length, sizeof length);
  auto* characters = reinterpret_cast<wchar_t*>(block + sizeof(std::size_t));
  std::memcpy(characters, text, (length + 1) * sizeof(wchar_t));
  return characters;
}

void WINAPI SysFreeString(BSTR text) {
  if (text) ::operator delete(reinterpret_cast<std::uint8_t*>(text) - sizeof(std::size_t));
}

UINT WINAPI SysStringLen(BSTR text) {
  if (!text) return 0;
  std::size_t length = 0;
  std::memcpy(&length, reinterpret_cast<std::uint8_t*>(text) - sizeof(std::size_t), sizeof length);
  return UINT(length);
}

void WINAPI VariantInit(VARIANT* value) {
  if (!value) return;
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

HRESULT WINAPI VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  if (value->vt == VT_DISPATCH && value->pdispVal) value->pdispVal->Release();
  VariantInit(value);
  return S_OK;
}

HRESULT WINAPI CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (plx::platform::com_initialization_count() == 0) return CO_E_NOTINITIALIZED;
  const HRESULT hr = plx::platform::detail::create_security_center_object(clsid, iid, object);
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  const HRESULT shell = plx::platform::detail::create_shell_object(clsid, iid, object);
  if (shell != REGDB_E_CLASSNOTREG) return shell;
  const HRESULT link = plx::platform::detail::create_shell_link_object(clsid, iid, object);
  if (link != REGDB_E_CLASSNOTREG) return link;
  const HRESULT network_list = plx::platform::detail::create_network_list_object(clsid, iid, object);
  if (network_list != REGDB_E_CLASSNOTREG) return network_list;
  const HRESULT winsat = plx::platform::detail::create_winsat_object(clsid, iid, object);
  if (winsat != REGDB_E_CLASSNOTREG) return winsat;
  const HRESULT taskbar = plx::platform::detail::create_taskbar_list_object(clsid, iid, object);
  if (taskbar != REGDB_E_CLASSNOTREG) return taskbar;
  const HRESULT file_dialog = plx::platform::detail::create_file_dialog_object(clsid, iid, object);
  if (file_dialog != REGDB_E_CLASSNOTREG) return file_dialog;
  return plx::platform::detail::create_task_scheduler_object(clsid, iid, object);
}
