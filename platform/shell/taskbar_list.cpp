// The taskbar list object: ITaskbarList3 over the machine's taskbar buttons (platform/gui/detail/taskbar_buttons.h).
#include "platform/shell/taskbar_list.h"

#include <atomic>
#include <cstring>

#include "platform/gui/detail/taskbar_buttons.h"

const CLSID CLSID_TaskbarList = {0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
const IID IID_ITaskbarList3 = {0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};

namespace {

bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

bool known_state(int flags) {
  return flags == TBPF_NOPROGRESS || flags == TBPF_INDETERMINATE || flags == TBPF_NORMAL || flags == TBPF_ERROR ||
         flags == TBPF_PAUSED;
}

class taskbar_list final : public ITaskbarList3 {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (!same(iid, IID_IUnknown) && !same(iid, IID_ITaskbarList3)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<ITaskbarList3*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The buttons are the machine's from the start; there is nothing to prepare.
  HRESULT HrInit() override { return S_OK; }
  HRESULT SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
    return plx::platform::detail::set_taskbar_value(window, completed, total) ? S_OK : E_INVALIDARG;
  }
  HRESULT SetProgressState(HWND window, TBPFLAG flags) override {
    if (!known_state(flags)) return E_INVALIDARG;
    return plx::platform::detail::set_taskbar_state(window, flags) ? S_OK : E_INVALIDARG;
  }

 private:
  ~taskbar_list() = default;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

namespace plx::platform::detail {

HRESULT create_taskbar_list_object(const CLSID& clsid, const IID& iid, void** object) {
  if (!same(clsid, CLSID_TaskbarList)) return REGDB_E_CLASSNOTREG;
  auto* list = new taskbar_list();
  const HRESULT hr = list->QueryInterface(iid, object);
  list->Release();
  return hr;
}

}  // namespace plx::platform::detail
