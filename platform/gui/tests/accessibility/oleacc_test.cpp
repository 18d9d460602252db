// Accessible objects over WM_GETOBJECT: a window answers with LresultFromObject of its object, the asker gets
// that object with one reference of its own, and a result is taken once.
#include <atomic>

#include <gtest/gtest.h>

#include "platform/gui/accessibility/oleacc.h"
#include "platform/gui/accessibility/win_events.h"
#include "platform/gui/tests/accessibility/unanswering_accessible.h"
#include "platform/gui/tests/window_test_support.h"

namespace {

using namespace plx::testing;

// An accessible object that counts its references; it is never deleted (it lives on the test's stack).
class counted_object final : public unanswering_accessible {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IDispatch) && !(iid == IID_IAccessible)) return E_NOINTERFACE;
    *object = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }
  ULONG count() const { return count_; }

 private:
  std::atomic<ULONG> count_{1};
};

const IID k_other_interface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

counted_object* g_object = nullptr;

// Answers WM_GETOBJECT for the client object only, as a window with an object of its own does.
LRESULT CALLBACK accessible_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETOBJECT && static_cast<LONG>(lparam) == OBJID_CLIENT) {
    return LresultFromObject(IID_IAccessible, wparam, g_object);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_accessible_window() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = accessible_procedure;
    wc.lpszClassName = L"Plx.Test.Accessible";
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, L"Plx.Test.Accessible", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                         nullptr);
}

class AccessibleObjects : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    g_object = &object_;
  }
  void TearDown() override {
    g_object = nullptr;
    window_test::TearDown();
  }
  counted_object object_;
};

TEST_F(AccessibleObjects, AWindowsAnswerGivesItsObjectWithOneAddedReference) {
  const HWND w = make_accessible_window();
  ASSERT_NE(w, nullptr);
  void* got = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, &got), S_OK);
  EXPECT_EQ(got, static_cast<IAccessible*>(&object_));
  EXPECT_EQ(object_.count(), 2u) << "the caller's reference only: the result's own is gone";
  static_cast<IAccessible*>(got)->Release();

  // Another interface of the same object.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT), IID_IUnknown,
                                       reinterpret_cast<void**>(&unknown)),
            S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(&object_));
  unknown->Release();
  EXPECT_EQ(object_.count(), 1u);
  DestroyWindow(w);
}

TEST_F(AccessibleObjects, AResultIsTakenOnce) {
  const HWND w = make_accessible_window();
  ASSERT_NE(w, nullptr);
  const LRESULT result = SendMessageW(w, WM_GETOBJECT, 0, OBJID_CLIENT);
  ASSERT_GT(result, 0);
  EXPECT_EQ(object_.count(), 2u) << "the result holds a reference";
  void* first = nullptr;
  ASSERT_EQ(ObjectFromLresult(result, IID_IAccessible, 0, &first), S_OK);
  EXPECT_EQ(first, static_cast<IAccessible*>(&object_));
  EXPECT_EQ(object_.count(), 2u);
  void* second = &object_;
  EXPECT_EQ(ObjectFromLresult(result, IID_IAccessible, 0, &second), E_INVALIDARG);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(object_.count(), 2u) << "a refused result touches no object";
  static_cast<IAccessible*>(first)->Release();

  // Two answers are two results, each taken once.
  const LRESULT a = SendMessageW(w, WM_GETOBJECT, 0, OBJID_CLIENT);
  const LRESULT b = SendMessageW(w, WM_GETOBJECT, 0, OBJID_CLIENT);
  EXPECT_NE(a, b);
  EXPECT_EQ(object_.count(), 3u);
  for (const LRESULT r : {b, a}) {
    void* got = nullptr;
    ASSERT_EQ(ObjectFromLresult(r, IID_IAccessible, 0, &got), S_OK);
    static_cast<IAccessible*>(got)->Release();
  }
  EXPECT_EQ(object_.count(), 1u);
  DestroyWindow(w);
}

TEST_F(AccessibleObjects, FailuresLeaveNoReferenceBehind) {
  const HWND w = make_accessible_window();
  ASSERT_NE(w, nullptr);
  void* got = &object_;
  EXPECT_EQ(AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_WINDOW), IID_IAccessible, &got), E_FAIL)
      << "no standard object for what the window does not answer";
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(LresultFromObject(k_other_interface, 0, &object_), E_NOINTERFACE);
  EXPECT_EQ(LresultFromObject(IID_IAccessible, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(object_.count(), 1u);

  // The result goes when the interface asked for is missing, and its reference with it.
  const LRESULT result = LresultFromObject(IID_IAccessible, 0, &object_);
  ASSERT_GT(result, 0);
  EXPECT_EQ(ObjectFromLresult(result, k_other_interface, 0, &got), E_NOINTERFACE);
  EXPECT_EQ(object_.count(), 1u);
  EXPECT_EQ(ObjectFromLresult(result, IID_IAccessible, 0, &got), E_INVALIDARG);
  EXPECT_EQ(ObjectFromLresult(result, IID_IAccessible, 0, nullptr), E_POINTER);

  DestroyWindow(w);
  EXPECT_EQ(AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, &got), E_INVALIDARG);
  EXPECT_EQ(object_.count(), 1u);
}

}  // namespace
