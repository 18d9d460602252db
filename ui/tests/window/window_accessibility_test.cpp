// The core's accessibility: a page that loads raises EVENT_OBJECT_CREATE with the window and the root's UID
// (heard by a hook on another thread); the owned window's WM_GETOBJECT answers the object that the window's
// registry holds under an element's "IAccPtr" key (a key naming nothing of that window answers nothing),
// the first request for the client area makes the root a panel with its access-key hints shown (once, until
// a refresh), and a refresh makes the named objects drop their cached children.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gui/tests/accessibility/unanswering_accessible.h"
#include "tests/support/gui_thread.h"
#include "tests/support/html_view.h"
#include "ui/behaviors/access_keys.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/tests/support/core_fixture.h"
#include "ui/window/accessibility/accessible_objects.h"
#include "ui/window/element_lookup.h"

namespace {

using plx::testing::attribute_of;
using plx::testing::by_id;
using plx::testing::root_of;
using plx::ui::window::UidOf;
using plx::ui_testing::core_test;

// An accessible object of the test's own: it counts its references and its cache drops.
class test_accessible : public plx::testing::unanswering_accessible, public PxAccessibleObject {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  IUnknown* Object() override { return static_cast<IAccessible*>(this); }
  void DropCachedChildren() override { ++drops; }

  ULONG references = 1;
  int drops = 0;
};

struct heard_creates {
  static inline std::vector<std::tuple<DWORD, HWND, LONG>>* seen = nullptr;
  static void CALLBACK proc(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (seen) seen->emplace_back(event, window, object);
  }
};

class window_accessibility_test : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    app().AddBehaviour(std::make_unique<accesskeys>());
    root_object_ = std::make_shared<test_accessible>();
    child_object_ = std::make_shared<test_accessible>();
    on_gui([&] {
      core_ = std::make_unique<PxHtm_Base>();
      ASSERT_EQ(core_->Attach(L"IDR_HTM_WINDOW_ACCESSIBLE", nullptr, true, window().GetHwnd()), 0u);
      owned_ = core_->GetHwnd();
      PxAccessibleObjects::Register(owned_, L"root_object", root_object_);
      PxAccessibleObjects::Register(owned_, L"child_object", child_object_);
      // Registered for another window: the owned window's element of that key names nothing.
      PxAccessibleObjects::Register(window().GetHwnd(), L"other_window_object", std::make_shared<test_accessible>());
    });
  }
  void TearDown() override {
    on_gui([&] {
      PxAccessibleObjects::Forget(window().GetHwnd());
      core_.reset();
    });
    core_test::TearDown();
  }
  HELEMENT element(const wchar_t* id) { return by_id(root_of(owned_), id); }
  // AccessibleObjectFromWindow from the test's thread; the object or null.
  IAccessible* ask(LONG object_id) {
    void* got = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(owned_, static_cast<DWORD>(object_id), IID_IAccessible, &got);
    return SUCCEEDED(hr) ? static_cast<IAccessible*>(got) : nullptr;
  }
  std::wstring root_role() {
    std::wstring role;
    on_gui([&] { role = attribute_of(root_of(owned_), "role"); });
    return role;
  }

  std::unique_ptr<PxHtm_Base> core_;
  HWND owned_ = nullptr;
  std::shared_ptr<test_accessible> root_object_;
  std::shared_ptr<test_accessible> child_object_;
};

TEST_F(window_accessibility_test, APageLoadRaisesObjectCreateForTheRootOnAHookOfAnotherThread) {
  std::vector<std::tuple<DWORD, HWND, LONG>> seen;
  heard_creates::seen = &seen;
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, &heard_creates::proc, 0, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  ASSERT_EQ(attach(L"IDR_HTM_TEST"), 0u);
  LONG root_uid = 0;
  on_gui([&] { root_uid = static_cast<LONG>(UidOf(root_of(window().GetHwnd()))); });
  EXPECT_TRUE(plx::testing::wait_for_gui([&] { return !seen.empty(); }, 60000));
  UnhookWinEvent(hook);
  heard_creates::seen = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_tuple(EVENT_OBJECT_CREATE, window().GetHwnd(), root_uid));
}

TEST_F(window_accessibility_test, TheFirstClientRequestMakesThePanelOnceAndAnswersTheRegisteredObject) {
  IAccessible* got = ask(OBJID_CLIENT);
  EXPECT_EQ(got, static_cast<IAccessible*>(root_object_.get()));
  EXPECT_EQ(root_object_->references, 2u) << "one reference for the asker";
  EXPECT_EQ(root_role(), L"panel");
  EXPECT_EQ(app().saved, (std::vector<std::wstring>{L"auto_open_scan_results=1"}));
  on_gui([&] {
    auto* hints = dynamic_cast<accesskeys*>(app().FindBehaviour("accesskeys"));
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->active);
    EXPECT_TRUE(hints->visible);
    HTMLayoutSetAttributeByName(root_of(owned_), "role", L"changed");
  });
  // Once requested, the root is left alone until the next refresh.
  EXPECT_EQ(ask(OBJID_CLIENT), static_cast<IAccessible*>(root_object_.get()));
  EXPECT_EQ(root_role(), L"changed");
  EXPECT_EQ(app().saved.size(), 1u);

  on_gui([&] { core_->RefreshAccessibleObjects(); });
  EXPECT_EQ(root_object_->drops, 1);
  EXPECT_EQ(child_object_->drops, 1);
  EXPECT_FALSE(core_->GetOwnedWindow()->m_AccessibleObjectRequested);
  on_gui([&] { core_->RefreshAccessibleObjects(); });  // nothing requested since: nothing dropped
  EXPECT_EQ(root_object_->drops, 1);
  ask(OBJID_CLIENT);
  EXPECT_EQ(root_role(), L"panel");
  EXPECT_EQ(app().saved.size(), 2u);
}

TEST_F(window_accessibility_test, ElementObjectsByUidOnlyForKeysOfTheWindowAndAfterTheFirstRequest) {
  LONG named = 0, unregistered = 0, other = 0, plain = 0;
  on_gui([&] {
    named = static_cast<LONG>(UidOf(element(L"named_object")));
    unregistered = static_cast<LONG>(UidOf(element(L"unregistered")));
    other = static_cast<LONG>(UidOf(element(L"other_window")));
    plain = static_cast<LONG>(UidOf(element(L"plain")));
  });
  EXPECT_EQ(ask(named), nullptr) << "before the first request for the client area";
  ask(OBJID_CLIENT);
  EXPECT_EQ(ask(named), static_cast<IAccessible*>(child_object_.get()));
  for (LONG id : {unregistered, other, plain, LONG{0x7FFFFFF0}}) EXPECT_EQ(ask(id), nullptr) << id;
}

}  // namespace
