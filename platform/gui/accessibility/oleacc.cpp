// Results of LresultFromObject: a table of the objects they hold, keyed by the result's value; the desktop's
// standard objects for AccessibleObjectFromWindow.
#include "platform/gui/accessibility/oleacc.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/com/com.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/messages/window_messages.h"

const IID IID_IAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

namespace {

struct result_table {
  std::mutex lock;
  std::map<LRESULT, IUnknown*> held;  // each holds one reference
  LRESULT last = 0;
};

result_table& results() {
  static auto* t = new result_table;  // outlives the threads that take results during exit
  return *t;
}

}  // namespace

LRESULT WINAPI LresultFromObject(const IID& iid, WPARAM, IUnknown* object) {
  if (!object) return E_INVALIDARG;
  void* held = nullptr;
  if (const HRESULT hr = object->QueryInterface(iid, &held); FAILED(hr)) return hr;
  result_table& t = results();
  std::lock_guard<std::mutex> g(t.lock);
  // Positive and never reused while the process lives (wrapping back to 1 after 2^63 results).
  t.last = t.last == INTPTR_MAX ? 1 : t.last + 1;
  t.held.emplace(t.last, static_cast<IUnknown*>(held));
  return t.last;
}

HRESULT WINAPI ObjectFromLresult(LRESULT result, const IID& iid, WPARAM, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IUnknown* held = nullptr;
  {
    result_table& t = results();
    std::lock_guard<std::mutex> g(t.lock);
    const auto it = t.held.find(result);
    if (it == t.held.end()) return E_INVALIDARG;
    held = it->second;
    t.held.erase(it);
  }
  const HRESULT hr = held->QueryInterface(iid, object);
  held->Release();
  return hr;
}

HRESULT WINAPI AccessibleObjectFromWindow(HWND window, DWORD object_id, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const LONG id = static_cast<LONG>(object_id);
  // Nobody answers for the desktop window: its standard objects stand in, as Windows' proxies do.
  if (window == GetDesktopWindow() && (id == OBJID_CLIENT || id == OBJID_WINDOW))
    return CreateStdAccessibleObject(window, id, iid, object);
  if (!IsWindow(window)) return E_INVALIDARG;
  const LRESULT answer = SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(static_cast<LONG>(object_id)));
  if (answer <= 0) return E_FAIL;
  return ObjectFromLresult(answer, iid, 0, object);
}
