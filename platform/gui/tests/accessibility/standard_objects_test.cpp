// The standard objects of windows: the client object reads its window afresh on every call (text, focus,
// visibility, client rectangle on the screen), its parent chain runs through the window object to the
// desktop's objects, which AccessibleObjectFromWindow gives for the desktop window, and a window that went
// leaves objects that answer E_FAIL.
#include <string>

#include <gtest/gtest.h>

#include "platform/gui/accessibility/oleacc.h"
#include "platform/gui/desktops/window_session.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/gui/windows/window_focus.h"
#include "platform/gui/windows/window_geometry.h"

namespace {

using namespace plx::testing;

VARIANT self() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

// A released-at-scope-end reference.
template <class T>
struct held {
  T* p = nullptr;
  ~held() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

std::wstring name_of(IAccessible* object) {
  BSTR name = nullptr;
  EXPECT_EQ(object->get_accName(self(), &name), S_OK);
  std::wstring text = name ? name : L"";
  SysFreeString(name);
  return text;
}

LONG long_of(IAccessible* object, HRESULT (IAccessible::*get)(VARIANT, VARIANT*)) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ((object->*get)(self(), &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  return v.lVal;
}

RECT location_of(IAccessible* object) {
  LONG x = -1, y = -1, w = -1, h = -1;
  EXPECT_EQ(object->accLocation(&x, &y, &w, &h, self()), S_OK);
  return RECT{x, y, x + w, y + h};
}

// The parent as an IAccessible (null when there is none).
IAccessible* parent_of(IAccessible* object, HRESULT expected = S_OK) {
  IDispatch* parent = nullptr;
  EXPECT_EQ(object->get_accParent(&parent), expected);
  if (!parent) return nullptr;
  IAccessible* accessible = nullptr;
  EXPECT_EQ(parent->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible)), S_OK);
  parent->Release();
  return accessible;
}

class StandardObjects : public window_test {};

TEST_F(StandardObjects, TheClientObjectFollowsItsWindow) {
  const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 120, 400, 320});
  ASSERT_NE(w, nullptr);
  SetWindowTextW(w, L"Setup window");
  held<IAccessible> client;
  ASSERT_EQ(CreateStdAccessibleObject(w, OBJID_CLIENT, IID_IAccessible, client.out()), S_OK);

  EXPECT_EQ(name_of(client.p), L"Setup window");
  EXPECT_EQ(long_of(client.p, &IAccessible::get_accRole), ROLE_SYSTEM_CLIENT);
  SetFocus(nullptr);
  EXPECT_EQ(long_of(client.p, &IAccessible::get_accState), STATE_SYSTEM_FOCUSABLE);
  SetFocus(w);
  EXPECT_EQ(long_of(client.p, &IAccessible::get_accState), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);

  // The client rectangle on the screen, not the window's (the frame lies outside it), before and after a move.
  for (const POINT to : {POINT{100, 120}, POINT{30, 45}}) {
    SCOPED_TRACE(to.x);
    MoveWindow(w, to.x, to.y, 300, 200, TRUE);
    RECT client_box{}, window_box{};
    GetClientRect(w, &client_box);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    GetWindowRect(w, &window_box);
    const RECT got = location_of(client.p);
    EXPECT_EQ(got.left, origin.x);
    EXPECT_EQ(got.top, origin.y);
    EXPECT_EQ(got.right - got.left, client_box.right);
    EXPECT_EQ(got.bottom - got.top, client_box.bottom);
    EXPECT_GT(got.top, window_box.top) << "below the caption";
  }

  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(long_of(client.p, &IAccessible::get_accState) & STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_INVISIBLE);
  DestroyWindow(w);
  BSTR name = nullptr;
  EXPECT_EQ(client->get_accName(self(), &name), E_FAIL);
  LONG x, y, cx, cy;
  EXPECT_EQ(client->accLocation(&x, &y, &cx, &cy, self()), E_FAIL);
}

TEST_F(StandardObjects, AHiddenWindowsClientIsInvisibleAndOnlyTheObjectItselfIsNamed) {
  const HWND w = make_window(WS_POPUP, {10, 20, 110, 70});
  ASSERT_NE(w, nullptr);
  held<IAccessible> client;
  ASSERT_EQ(CreateStdAccessibleObject(w, OBJID_CLIENT, IID_IAccessible, client.out()), S_OK);
  EXPECT_EQ(long_of(client.p, &IAccessible::get_accState), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_INVISIBLE);
  const RECT box = location_of(client.p);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(box.right, 110);
  EXPECT_EQ(box.bottom, 70);

  VARIANT other = self();
  other.lVal = 1;
  BSTR name = nullptr;
  EXPECT_EQ(client->get_accName(other, &name), E_INVALIDARG) << "a window without children has no child 1";
  EXPECT_EQ(client->get_accName(self(), nullptr), E_POINTER);
  void* none = nullptr;
  EXPECT_EQ(CreateStdAccessibleObject(w, OBJID_VSCROLL, IID_IAccessible, &none), E_NOTIMPL);
  EXPECT_EQ(CreateStdAccessibleObject(nullptr, OBJID_CLIENT, IID_IAccessible, &none), E_INVALIDARG);
  EXPECT_EQ(CreateStdAccessibleObject(w, OBJID_CLIENT, IID_IEnumVARIANT, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  DestroyWindow(w);
}

TEST_F(StandardObjects, TheParentChainRunsThroughTheWindowObjectToTheDesktop) {
  const HWND top = make_window(WS_POPUP | WS_VISIBLE, {10, 20, 210, 170});
  ASSERT_NE(top, nullptr);
  const HWND child = CreateWindowExW(0, recorder_class(), L"inner", WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, top,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  SetWindowTextW(top, L"outer");

  held<IAccessible> client;
  ASSERT_EQ(CreateStdAccessibleObject(child, OBJID_CLIENT, IID_IAccessible, client.out()), S_OK);
  // child client → child window → top client → top window → desktop client → desktop window → none
  struct step {
    LONG role;
    std::wstring name;
  };
  const step chain[] = {{ROLE_SYSTEM_WINDOW, L"inner"}, {ROLE_SYSTEM_CLIENT, L"outer"},
                        {ROLE_SYSTEM_WINDOW, L"outer"}, {ROLE_SYSTEM_CLIENT, L""}, {ROLE_SYSTEM_WINDOW, L""}};
  IAccessible* at = client.p;
  at->AddRef();
  for (const step& s : chain) {
    SCOPED_TRACE(s.name + L" " + std::to_wstring(s.role));
    IAccessible* parent = parent_of(at);
    at->Release();
    ASSERT_NE(parent, nullptr);
    at = parent;
    EXPECT_EQ(long_of(at, &IAccessible::get_accRole), s.role);
    EXPECT_EQ(name_of(at), s.name);
  }
  EXPECT_EQ(parent_of(at, S_FALSE), nullptr) << "the desktop's window object is the top";
  // The desktop's objects cover the screen and list the top-level windows.
  RECT screen{};
  GetWindowRect(GetDesktopWindow(), &screen);
  const RECT desktop_box = location_of(at);
  EXPECT_EQ(desktop_box.right - desktop_box.left, screen.right - screen.left);
  at->Release();

  held<IAccessible> desktop;
  ASSERT_EQ(AccessibleObjectFromWindow(GetDesktopWindow(), static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                       desktop.out()),
            S_OK);
  EXPECT_EQ(long_of(desktop.p, &IAccessible::get_accRole), ROLE_SYSTEM_CLIENT);
  LONG count = 0;
  EXPECT_EQ(desktop->get_accChildCount(&count), S_OK);
  bool found = false;
  for (LONG n = 1; n <= count; ++n) {
    VARIANT which = self();
    which.lVal = n;
    held<IDispatch> window;
    ASSERT_EQ(desktop->get_accChild(which, reinterpret_cast<IDispatch**>(window.out())), S_OK);
    held<IAccessible> accessible;
    ASSERT_EQ(window->QueryInterface(IID_IAccessible, accessible.out()), S_OK);
    found = found || name_of(accessible.p) == L"outer";
  }
  EXPECT_TRUE(found) << "the top-level window among the desktop's children";
  VARIANT past = self();
  past.lVal = count + 1;
  IDispatch* nothing = nullptr;
  EXPECT_EQ(desktop->get_accChild(past, &nothing), E_INVALIDARG);
  DestroyWindow(top);
}

}  // namespace
