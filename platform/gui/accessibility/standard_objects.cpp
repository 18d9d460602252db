// The standard client and window objects of a window: each call reads the window's state afresh, so an
// object follows its window (moved, hidden, retitled) and answers E_FAIL once the window went.
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/errors.h"
#include "platform/com/detail/com_counted.h"
#include "platform/gui/accessibility/oleacc.h"
#include "platform/gui/desktops/window_session.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/messages/window_responsiveness.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/windows/window_focus.h"
#include "platform/gui/windows/window_tree.h"

namespace {

using plx::platform::detail::copy_text;
using plx::platform::detail::counted;

// The type must match as well as the value: a VT_EMPTY or VT_I2 variant holding 0 is refused, so
// callers have to pass a VT_I4.
bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

void set_empty(VARIANT* value) {
  if (value) VariantInit(value);
}

void set_long(VARIANT* value, LONG number) {
  VariantInit(value);
  value->vt = VT_I4;
  value->lVal = number;
}

// The buffer takes 1023 characters and the terminator, so a longer title is cut there. A length of
// 0, whether from an empty title or a failed call, gives an empty string.
std::wstring window_text(HWND window) {
  std::vector<wchar_t> text(1024);
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return std::wstring(text.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The focus window of the window's thread, whatever thread asks.
HWND focus_of_thread(HWND window) {
  // GetFocus would report the calling thread's focus, so the owning thread is asked through
  // GetGUIThreadInfo, which needs cbSize set beforehand.
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  // A thread id of 0 must not go on to GetGUIThreadInfo, which would then describe the foreground
  // thread instead of failing.
  if (thread == 0 || !GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

// Lists the direct children in z-order, topmost first. The limit of 4096 ends the walk even if
// siblings are reordered while it runs. The list is a snapshot: child ids are positions in it plus
// one, so an id can name another window after a z-order change.
std::vector<HWND> child_windows(HWND window) {
  std::vector<HWND> out;
  for (HWND child = GetWindow(window, GW_CHILD); child && out.size() < 4096; child = GetWindow(child, GW_HWNDNEXT))
    out.push_back(child);
  return out;
}

bool is_child_window(HWND window) {
  return window != GetDesktopWindow() && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
}

// Holds just a window handle and a kind, neither of which changes after construction; the handle
// does not keep the window alive, so the methods that report on the window test alive() first.
class standard_object final : public counted<IAccessible> {
 public:
  standard_object(HWND window, LONG kind) : window_(window), kind_(kind) {}

  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &IID_IAccessible});
  }

  HRESULT get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!alive()) return E_FAIL;
    // Parents alternate between the two kinds. From a child window's client object the path is its
    // window object, the parent's client object, the parent's window object, the desktop's client
    // object and the desktop's window object, where S_FALSE ends it.
    if (kind_ == OBJID_CLIENT) return make(window_, OBJID_WINDOW, parent);
    if (window_ == GetDesktopWindow()) return S_FALSE;
    // GetParent returns the owner for an owned popup, so it is asked for WS_CHILD windows alone;
    // other windows go straight to the desktop. The desktop also steps in when GetParent gives
    // null.
    const HWND above = is_child_window(window_) ? GetParent(window_) : GetDesktopWindow();
    return make(above ? above : GetDesktopWindow(), OBJID_CLIENT, parent);
  }
  HRESULT get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!alive()) return E_FAIL;
    *count = kind_ == OBJID_WINDOW ? 1 : static_cast<LONG>(child_windows(window_).size());
    return S_OK;
  }
  HRESULT get_accChild(VARIANT child, IDispatch** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!alive()) return E_FAIL;
    if (child.vt != VT_I4 || child.lVal < 0) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) {
      // The caller receives a reference of its own, just as it does for the objects that make()
      // creates.
      AddRef();
      *object = this;
      return S_OK;
    }
    if (kind_ == OBJID_WINDOW) return child.lVal == 1 ? make(window_, OBJID_CLIENT, object) : E_INVALIDARG;
    const std::vector<HWND> children = child_windows(window_);
    // The list is read afresh here, so an id taken from an earlier count may be out of range by
    // now. With two children, id 2 gives children[1] and id 3 gives E_INVALIDARG.
    if (static_cast<std::size_t>(child.lVal) > children.size()) return E_INVALIDARG;
    return make(children[static_cast<std::size_t>(child.lVal) - 1], OBJID_WINDOW, object);
  }
  HRESULT get_accName(VARIANT child, BSTR* name) override {
    if (const HRESULT hr = check(child, name); hr != S_OK) return hr;
    return copy_text(window_text(window_), name);
  }
  HRESULT get_accValue(VARIANT child, BSTR* value) override { return no_text(child, value); }
  HRESULT get_accDescription(VARIANT child, BSTR* text) override { return no_text(child, text); }
  HRESULT get_accRole(VARIANT child, VARIANT* role) override {
    if (const HRESULT hr = check(child, role); hr != S_OK) return hr;
    set_long(role, kind_ == OBJID_CLIENT ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_WINDOW);
    return S_OK;
  }
  HRESULT get_accState(VARIANT child, VARIANT* state) override {
    if (const HRESULT hr = check(child, state); hr != S_OK) return hr;
    // The bits add up: a hidden, disabled window without focus gives 0x100000 | 0x8000 | 0x1 =
    // 0x108001.
    LONG bits = STATE_SYSTEM_FOCUSABLE;
    if (focus_of_thread(window_) == window_) bits |= STATE_SYSTEM_FOCUSED;
    if (!IsWindowVisible(window_)) bits |= STATE_SYSTEM_INVISIBLE;
    if (window_ != GetDesktopWindow() && !IsWindowEnabled(window_)) bits |= STATE_SYSTEM_UNAVAILABLE;
    set_long(state, bits);
    return S_OK;
  }
  HRESULT get_accHelp(VARIANT child, BSTR* help) override { return no_text(child, help); }
  HRESULT get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    // The topic pointer may be null, whereas a null file pointer gives E_POINTER through no_text.
    if (topic) *topic = 0;
    return no_text(child, file);
  }
  HRESULT get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override { return no_text(child, shortcut); }
  HRESULT get_accFocus(VARIANT* child) override {
    if (!child) return E_POINTER;
    set_empty(child);
    if (!alive()) return E_FAIL;
    const HWND focus = focus_of_thread(window_);
    if (!focus) return S_FALSE;
    if (focus == window_) {
      set_long(child, CHILDID_SELF);
      return S_OK;
    }
    // IsChild accepts descendants at any depth, so the object returned may belong to a grandchild
    // that get_accChild on this object would not list.
    if (!IsChild(window_, focus)) return S_FALSE;
    IDispatch* object = nullptr;
    if (make(focus, OBJID_WINDOW, &object) != S_OK) return S_FALSE;
    // The reference obtained from make() passes into the variant, and the caller's VariantClear
    // releases it.
    child->vt = VT_DISPATCH;
    child->pdispVal = object;
    return S_OK;
  }
  HRESULT get_accSelection(VARIANT* children) override {
    if (!children) return E_POINTER;
    set_empty(children);
    return alive() ? S_FALSE : E_FAIL;
  }
  HRESULT get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (const HRESULT hr = check(child, action); hr != S_OK) return hr;
    *action = nullptr;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT accSelect(LONG flags, VARIANT child) override {
    if (!alive()) return E_FAIL;
    if (!is_self(child) || (flags & ~SELFLAG_VALID) != 0) return E_INVALIDARG;
    // The selection flags pass validation but have no effect by themselves; S_FALSE reports that
    // nothing was done.
    if ((flags & SELFLAG_TAKEFOCUS) == 0) return S_FALSE;
    SetFocus(window_);
    // SetFocus returns the previous focus window, which can be null even on success, so the
    // outcome is judged by reading the focus back.
    return focus_of_thread(window_) == window_ ? S_OK : S_FALSE;
  }
  HRESULT accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    if (!alive()) return E_FAIL;
    if (!is_self(child)) return E_INVALIDARG;
    RECT box{};
    if (!screen_box(box)) return E_FAIL;
    *left = box.left;
    *top = box.top;
    *width = box.right - box.left;
    *height = box.bottom - box.top;
    return S_OK;
  }
  HRESULT accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    set_empty(end);
    if (!alive()) return E_FAIL;
    if (!is_self(start) || direction <= NAVDIR_MIN || direction >= NAVDIR_MAX) return E_INVALIDARG;
    // Sibling and spatial directions are valid arguments, but they find nothing here; navigation
    // goes down to children alone.
    if (direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD) return S_FALSE;
    LONG count = 0;
    // The result can be ignored because a failure leaves count at 0, which ends in S_FALSE below.
    get_accChildCount(&count);
    if (count == 0) return S_FALSE;
    VARIANT which{};
    set_long(&which, direction == NAVDIR_FIRSTCHILD ? 1 : count);
    IDispatch* object = nullptr;
    if (const HRESULT hr = get_accChild(which, &object); hr != S_OK) return hr;
    end->vt = VT_DISPATCH;
    end->pdispVal = object;
    return S_OK;
  }
  HRESULT accHitTest(LONG x, LONG y, VARIANT* child) override {
    if (!child) return E_POINTER;
    set_empty(child);
    if (!alive()) return E_FAIL;
    RECT box{};
    // PtInRect leaves out the right and bottom edges: in a box from 10 to 110, x = 109 hits and x
    // = 110 misses. A hit over a child window still answers CHILDID_SELF.
    if (!screen_box(box) || !PtInRect(&box, POINT{x, y})) return S_FALSE;
    set_long(child, CHILDID_SELF);
    return S_OK;
  }
  HRESULT accDoDefaultAction(VARIANT child) override {
    if (!alive()) return E_FAIL;
    return is_self(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
  }
  HRESULT put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  bool alive() const { return IsWindow(window_) != FALSE; }

  // The common checks of a call about the object itself with an out-parameter.
  template <class Out>
  HRESULT check(const VARIANT& child, Out* out) const {
    // The out-parameter is cleared before the window and the child id are tested, so a failing
    // call leaves null or VT_EMPTY there and the caller can free or clear it regardless.
    if (!out) return E_POINTER;
    if constexpr (std::is_same_v<Out, VARIANT>) VariantInit(out);
    else *out = nullptr;
    if (!alive()) return E_FAIL;
    return is_self(child) ? S_OK : E_INVALIDARG;
  }
  // Answers for texts that these objects do not have: a valid call gets S_FALSE with a null BSTR,
  // and errors from check() pass through.
  HRESULT no_text(const VARIANT& child, BSTR* text) const {
    const HRESULT hr = check(child, text);
    return hr == S_OK ? S_FALSE : hr;
  }
  bool screen_box(RECT& box) const {
    if (kind_ == OBJID_WINDOW) return GetWindowRect(window_, &box) != FALSE;
    if (!GetClientRect(window_, &box)) return false;
    // GetClientRect gives coordinates relative to the client area, so the box is shifted by that
    // area's screen origin. A 300 by 200 client at (50, 80) becomes 50, 80, 350, 280.
    POINT origin{0, 0};
    if (!ClientToScreen(window_, &origin)) return false;
    box.left += origin.x;
    box.right += origin.x;
    box.top += origin.y;
    box.bottom += origin.y;
    return true;
  }
  // Asking for IID_IDispatch is what makes the pointer cast valid. The window is tested again on
  // the way, so one that has just gone gives E_INVALIDARG and a null pointer.
  static HRESULT make(HWND window, LONG kind, IDispatch** out) {
    return CreateStdAccessibleObject(window, kind, IID_IDispatch, reinterpret_cast<void**>(out));
  }

  HWND window_;
  LONG kind_;  // OBJID_CLIENT or OBJID_WINDOW
};

}  // namespace

HRESULT WINAPI CreateStdAccessibleObject(HWND window, LONG object_id, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsWindow(window)) return E_INVALIDARG;
  if (object_id != OBJID_CLIENT && object_id != OBJID_WINDOW) return E_NOTIMPL;
  auto* made = new standard_object(window, object_id);
  const HRESULT hr = made->QueryInterface(iid, object);
  // Drops the creating reference: after a successful query the caller's reference remains, and
  // after a refused one the object is destroyed here.
  made->Release();
  return hr;
}
