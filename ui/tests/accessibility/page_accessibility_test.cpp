// A screen reader's view of a page: AccessibleObjectFromWindow (WM_GETOBJECT, LresultFromObject) on the
// owned window of a core gives the root's server, whose children are the page's accessible elements in
// document order (elements without a role give their accessible descendants; a push button has none) with
// their roles, names, states, values, shortcuts and locations; the enumerator walks the child ids; a hook
// on another thread hears the show events of the elements, the focus event of a Tab pressed as a person
// does, and the hide events of a page switch, after which the old servers answer RPC_E_DISCONNECTED; an
// element restyled at run time (EnsureAccessible) becomes accessible.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"
#include "tests/support/html_view.h"
#include "ui/accessibility/acc_server.h"
#include "ui/accessibility/pxbehav_iaccessible.h"
#include "ui/behaviors/iacc_factory.h"
#include "ui/tests/support/core_fixture.h"
#include "ui/window/element_lookup.h"

namespace {

using plx::testing::attribute_of;
using plx::testing::box_of;
using plx::testing::by_id;
using plx::testing::root_of;
using plx::ui::window::UidOf;
using plx::ui_testing::core_test;

VARIANT id(LONG child) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = child;
  return v;
}

// A reference the test holds, released when it goes.
template <class T>
class held {
 public:
  held() = default;
  explicit held(T* p) : p_(p) {}
  held(const held&) = delete;
  held& operator=(const held&) = delete;
  ~held() { reset(); }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

// The text of a BSTR answer, freed.
std::wstring take(BSTR text) {
  std::wstring out = text ? text : L"";
  SysFreeString(text);
  return out;
}

LONG long_answer(IAccessible* object, HRESULT (IAccessible::*get)(VARIANT, VARIANT*), LONG child) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ((object->*get)(id(child), &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  return v.lVal;
}

std::wstring name_of(IAccessible* object, LONG child) {
  BSTR name = nullptr;
  EXPECT_EQ(object->get_accName(id(child), &name), S_OK);
  return take(name);
}

// The accessible object of child `n` (its own server).
IAccessible* child_object(IAccessible* object, LONG n) {
  held<IDispatch> child;
  EXPECT_EQ(object->get_accChild(id(n), reinterpret_cast<IDispatch**>(child.out())), S_OK);
  if (!child.get()) return nullptr;
  IAccessible* accessible = nullptr;
  EXPECT_EQ(child->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible)), S_OK);
  return accessible;
}

struct heard_events {
  static inline std::vector<std::tuple<DWORD, HWND, LONG, LONG>>* seen = nullptr;
  static void CALLBACK proc(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (seen && (event == EVENT_OBJECT_SHOW || event == EVENT_OBJECT_HIDE || event == EVENT_OBJECT_FOCUS))
      seen->emplace_back(event, window, object, child);
  }
};

class page_accessibility_test : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    app().AddBehaviour(std::make_unique<PxBehav_IAccFactory>());
    on_gui([&] {
      core_ = std::make_unique<PxHtm_Base>();
      ASSERT_EQ(core_->Attach(L"IDR_HTM_ACC_PAGE", nullptr, true, window().GetHwnd()), 0u);
      owned_ = core_->GetHwnd();
    });
  }
  void TearDown() override {
    if (hook_) UnhookWinEvent(hook_);
    heard_events::seen = nullptr;
    on_gui([&] { core_.reset(); });
    core_test::TearDown();
  }
  // The reader's question from the test's thread: the client object of the owned window.
  IAccessible* ask() {
    void* got = nullptr;
    EXPECT_EQ(AccessibleObjectFromWindow(owned_, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, &got), S_OK);
    return static_cast<IAccessible*>(got);
  }
  HELEMENT element(const wchar_t* element_id) { return by_id(root_of(owned_), element_id); }
  LONG uid(const wchar_t* element_id) {
    LONG out = 0;
    on_gui([&] { out = static_cast<LONG>(UidOf(element_id ? element(element_id) : root_of(owned_))); });
    return out;
  }
  void hook() {
    heard_events::seen = &seen_;
    hook_ = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_FOCUS, nullptr, &heard_events::proc, 0, 0,
                            WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook_, nullptr);
  }
  // The object ids of the events heard of `event` (the test's thread takes the queued events meanwhile).
  std::multiset<LONG> heard(DWORD event) {
    plx::testing::pump_messages();
    std::multiset<LONG> out;
    for (const auto& [e, window, object, child] : seen_) {
      EXPECT_EQ(window, owned_);
      EXPECT_EQ(child, CHILDID_SELF);
      if (e == event) out.insert(object);
    }
    return out;
  }
  // The UIDs of the elements that carry a server key now.
  std::set<LONG> served() {
    std::set<LONG> out;
    on_gui([&] {
      HTMLayoutVisitElements(
          root_of(owned_), nullptr, "IAccPtr", nullptr,
          [](HELEMENT e, LPVOID param) -> BOOL {
            static_cast<std::set<LONG>*>(param)->insert(static_cast<LONG>(UidOf(e)));
            return FALSE;
          },
          &out, 0);
    });
    return out;
  }

  std::unique_ptr<PxHtm_Base> core_;
  HWND owned_ = nullptr;
  HWINEVENTHOOK hook_ = nullptr;
  std::vector<std::tuple<DWORD, HWND, LONG, LONG>> seen_;
};

TEST_F(page_accessibility_test, TheReaderSeesThePageAsATreeOfRolesNamesStatesAndValues) {
  held<IAccessible> root(ask());
  ASSERT_NE(root.get(), nullptr);
  on_gui([&] {
    EXPECT_EQ(attribute_of(root_of(owned_), "role"), L"panel");
    EXPECT_EQ(long_answer(root.get(), &IAccessible::get_accRole, CHILDID_SELF), ROLE_SYSTEM_DIALOG);
    LONG count = 0;
    ASSERT_EQ(root->get_accChildCount(&count), S_OK);
    // Document order; the body, the table, its row and cells without role and the links' box are skipped
    // for what they hold; the button's inner elements are none of them.
    std::vector<LONG> roles;
    for (LONG n = 1; n <= count; ++n) roles.push_back(long_answer(root.get(), &IAccessible::get_accRole, n));
    ASSERT_EQ(roles, (std::vector<LONG>{ROLE_SYSTEM_TITLEBAR, ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_CHECKBUTTON,
                                        ROLE_SYSTEM_COMBOBOX, ROLE_SYSTEM_STATICTEXT, ROLE_SYSTEM_TEXT,
                                        ROLE_SYSTEM_PROGRESSBAR, ROLE_SYSTEM_LINK, ROLE_SYSTEM_LINK}));
    EXPECT_EQ(name_of(root.get(), 1), L"Setup");
    EXPECT_EQ(name_of(root.get(), 2), L"Install now") << "the caption's string, through its IDS";
    EXPECT_EQ(name_of(root.get(), 5), L"User name");
    EXPECT_EQ(name_of(root.get(), 9), L"Privacy");

    held<IAccessible> button(child_object(root.get(), 2));
    ASSERT_NE(button.get(), nullptr);
    LONG inner = -1;
    EXPECT_EQ(button->get_accChildCount(&inner), S_OK);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(attribute_of(element(L"icon"), "IAccPtr"), L"<none>") << "no server inside a push button";
    EXPECT_EQ(name_of(button.get(), CHILDID_SELF), L"Install now");
    BSTR shortcut = nullptr;
    EXPECT_EQ(root->get_accKeyboardShortcut(id(2), &shortcut), S_OK);
    EXPECT_EQ(take(shortcut), L"Alt N");
    EXPECT_EQ(root->get_accKeyboardShortcut(id(1), &shortcut), S_FALSE);

    const LONG unavailable_checked = STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_CHECKED | STATE_SYSTEM_SELECTED;
    EXPECT_EQ(long_answer(root.get(), &IAccessible::get_accState, 3) & unavailable_checked, unavailable_checked);
    held<IAccessible> edit(child_object(root.get(), 6));
    ASSERT_NE(edit.get(), nullptr);
    EXPECT_EQ(name_of(edit.get(), CHILDID_SELF), L"User name") << "the label in the cell before";
    BSTR value = nullptr;
    EXPECT_EQ(root->get_accValue(id(7), &value), S_OK);
    EXPECT_EQ(take(value), L"42%");

    // The object itself as child 0, and ids past the children refused.
    held<IDispatch> itself;
    EXPECT_EQ(root->get_accChild(id(0), reinterpret_cast<IDispatch**>(itself.out())), S_OK);
    EXPECT_EQ(itself.get(), static_cast<IDispatch*>(root.get()));
    IDispatch* none = nullptr;
    EXPECT_EQ(root->get_accChild(id(count + 1), &none), E_INVALIDARG);
    EXPECT_EQ(root->get_accChild(id(-1), &none), E_INVALIDARG);
    VARIANT text_id;
    VariantInit(&text_id);
    text_id.vt = VT_BSTR;
    EXPECT_EQ(root->get_accChild(text_id, &none), E_INVALIDARG);

    // Navigation among the children.
    struct navigation {
      LONG direction, from;
      HRESULT hr;
      VARTYPE type;
      LONG to;
    };
    const navigation moves[] = {{NAVDIR_NEXT, count, S_FALSE, VT_EMPTY, 0}, {NAVDIR_NEXT, 1, S_OK, VT_I4, 2},
                                {NAVDIR_PREVIOUS, 1, S_FALSE, VT_EMPTY, 0}, {NAVDIR_PREVIOUS, 3, S_OK, VT_I4, 2},
                                {NAVDIR_FIRSTCHILD, 0, S_OK, VT_I4, 1},     {NAVDIR_LASTCHILD, 0, S_OK, VT_I4, count},
                                {NAVDIR_FIRSTCHILD, 2, S_FALSE, VT_EMPTY, 0}, {NAVDIR_LEFT, 2, S_FALSE, VT_EMPTY, 0}};
    for (const navigation& m : moves) {
      SCOPED_TRACE(std::to_string(m.direction) + " from " + std::to_string(m.from));
      VARIANT end;
      VariantInit(&end);
      EXPECT_EQ(root->accNavigate(m.direction, id(m.from), &end), m.hr);
      EXPECT_EQ(end.vt, m.type);
      if (m.type == VT_I4) {
        EXPECT_EQ(end.lVal, m.to);
      }
    }

    // The border box on the screen.
    const RECT box = box_of(element(L"install"));
    POINT origin{0, 0};
    ClientToScreen(owned_, &origin);
    LONG x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(root->accLocation(&x, &y, &w, &h, id(2)), S_OK);
    EXPECT_EQ(x, box.left + origin.x);
    EXPECT_EQ(y, box.top + origin.y);
    EXPECT_EQ(w, box.right - box.left);
    EXPECT_EQ(h, box.bottom - box.top);
    EXPECT_GT(w, 0);

    // Parents: a child's is the root's server; the root's the owned window's own object.
    held<IDispatch> parent;
    EXPECT_EQ(button->get_accParent(reinterpret_cast<IDispatch**>(parent.out())), S_OK);
    EXPECT_EQ(parent.get(), static_cast<IDispatch*>(root.get()));
    held<IAccessible> window_object;
    EXPECT_EQ(root->get_accParent(reinterpret_cast<IDispatch**>(window_object.out())), S_OK);
    ASSERT_NE(window_object.get(), nullptr);
    EXPECT_EQ(long_answer(window_object.get(), &IAccessible::get_accRole, CHILDID_SELF), ROLE_SYSTEM_WINDOW);
  });
}

TEST_F(page_accessibility_test, TheLesserCallsAnswerAsReadersExpect) {
  on_gui([&] { SetWindowTextW(owned_, L"Setup page"); });
  held<IAccessible> root(ask());
  ASSERT_NE(root.get(), nullptr);
  on_gui([&] {
    EXPECT_EQ(name_of(root.get(), CHILDID_SELF), L"Setup page") << "the window speaks for the root";
    struct text_case {
      const char* call;
      std::function<HRESULT(BSTR*)> ask;
      HRESULT hr;
      std::optional<std::wstring> text;  // none: no text at all
    };
    const text_case texts[] = {
        {"description", [&](BSTR* t) { return root->get_accDescription(id(2), t); }, S_OK, L""},
        {"help", [&](BSTR* t) { return root->get_accHelp(id(0), t); }, S_OK, L""},
        {"help topic", [&](BSTR* t) { LONG topic = 7; return root->get_accHelpTopic(t, id(0), &topic); }, S_FALSE,
         std::nullopt},
        {"default action of the root", [&](BSTR* t) { return root->get_accDefaultAction(id(0), t); },
         DISP_E_MEMBERNOTFOUND, std::nullopt},
        {"default action of a child", [&](BSTR* t) { return root->get_accDefaultAction(id(2), t); }, S_OK, L""},
        {"value of the edit", [&](BSTR* t) { return root->get_accValue(id(6), t); }, S_FALSE, L""},
        {"value of a link", [&](BSTR* t) { return root->get_accValue(id(8), t); }, S_FALSE, std::nullopt},
    };
    for (const text_case& c : texts) {
      SCOPED_TRACE(c.call);
      BSTR text = reinterpret_cast<BSTR>(1);
      EXPECT_EQ(c.ask(&text), c.hr);
      EXPECT_EQ(text != nullptr, c.text.has_value());
      if (text && c.text) {
        EXPECT_EQ(take(text), *c.text);
      }
    }
    VARIANT hit;
    EXPECT_EQ(root->accHitTest(1, 1, &hit), S_FALSE);
    EXPECT_EQ(hit.vt, VT_EMPTY);
    EXPECT_EQ(root->accDoDefaultAction(id(2)), S_OK);
    EXPECT_EQ(root->put_accName(id(2), nullptr), E_NOTIMPL);
    EXPECT_EQ(root->put_accValue(id(2), nullptr), E_NOTIMPL);
    UINT infos = 9;
    EXPECT_EQ(root->GetTypeInfoCount(&infos), E_NOTIMPL);
    void* other = nullptr;
    const IID unknown_interface = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(root->QueryInterface(unknown_interface, &other), E_NOINTERFACE);

    // Selecting takes the keyboard focus to the window; extended selections are refused.
    SetFocus(nullptr);
    EXPECT_EQ(root->accSelect(SELFLAG_EXTENDSELECTION, id(2)), E_INVALIDARG);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(root->accSelect(SELFLAG_TAKEFOCUS, id(2)), S_OK);
    EXPECT_EQ(GetFocus(), owned_);
    EXPECT_EQ(long_answer(root.get(), &IAccessible::get_accState, CHILDID_SELF) & STATE_SYSTEM_FOCUSED,
              STATE_SYSTEM_FOCUSED)
        << "the standard object's state: the window has the focus";
    VARIANT focus;
    EXPECT_EQ(root->get_accFocus(&focus), S_OK);
    EXPECT_EQ(focus.vt, VT_I4);
    EXPECT_EQ(focus.lVal, CHILDID_SELF) << "no element has the focus: the root itself";
  });
}

TEST_F(page_accessibility_test, TheEnumeratorWalksTheChildIdsAndItsCloneKeepsItsOwnPlace) {
  held<IAccessible> root(ask());
  ASSERT_NE(root.get(), nullptr);
  on_gui([&] {
    held<IEnumVARIANT> items;
    ASSERT_EQ(root->QueryInterface(IID_IEnumVARIANT, items.out()), S_OK);
    const auto next = [](IEnumVARIANT* e, ULONG count, HRESULT expected) {
      std::vector<VARIANT> values(count);
      ULONG fetched = 99;
      EXPECT_EQ(e->Next(count, values.data(), &fetched), expected);
      std::vector<LONG> ids;
      for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(values[i].vt, VT_I4);
        ids.push_back(values[i].lVal);
      }
      return ids;
    };
    EXPECT_EQ(next(items.get(), 3, S_OK), (std::vector<LONG>{1, 2, 3}));
    EXPECT_EQ(items->Skip(2), S_OK);
    held<IEnumVARIANT> copy;
    ASSERT_EQ(items->Clone(reinterpret_cast<IEnumVARIANT**>(copy.out())), S_OK);
    EXPECT_EQ(next(copy.get(), 1, S_OK), (std::vector<LONG>{6}));
    EXPECT_EQ(next(items.get(), 2, S_OK), (std::vector<LONG>{6, 7}));
    EXPECT_EQ(next(items.get(), 5, S_FALSE), (std::vector<LONG>{8, 9}));
    EXPECT_EQ(next(copy.get(), 1, S_OK), (std::vector<LONG>{7})) << "the clone's place is its own";
    EXPECT_EQ(copy->Skip(1), S_OK);
    EXPECT_EQ(copy->Skip(5), S_FALSE) << "the end reached";
    EXPECT_EQ(next(copy.get(), 1, S_FALSE), (std::vector<LONG>{}));
    EXPECT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(next(items.get(), 1, S_OK), (std::vector<LONG>{1}));
    EXPECT_EQ(items->Next(1, nullptr, nullptr), E_INVALIDARG);
  });
}

TEST_F(page_accessibility_test, EventsFollowTheFocusAndAPageSwitchDisconnectsTheOldServers) {
  hook();
  held<IAccessible> root(ask());
  ASSERT_NE(root.get(), nullptr);
  const std::set<LONG> accessible = served();
  const LONG button_uid = uid(L"install");
  ASSERT_EQ(accessible.size(), 12u) << "the root, its nine children and the drop-down's two options";
  on_gui([&] {
    for (HELEMENT option : {plx::testing::select_one(element(L"lang"), L"option:first-child"),
                            plx::testing::select_one(element(L"lang"), L"option:last-child")})
      EXPECT_TRUE(accessible.count(static_cast<LONG>(UidOf(option))));
  });
  ASSERT_TRUE(accessible.count(uid(nullptr)));
  EXPECT_TRUE(plx::testing::wait_for_gui([&] { return heard(EVENT_OBJECT_SHOW).size() >= accessible.size(); }, 60000));
  const std::multiset<LONG> shown = heard(EVENT_OBJECT_SHOW);
  EXPECT_EQ(std::set<LONG>(shown.begin(), shown.end()), accessible);
  EXPECT_EQ(shown.size(), accessible.size()) << "one show each";

  // Tab as a person presses it moves the focus to the button: its focus event is raised.
  on_gui([&] {
    SetForegroundWindow(window().GetHwnd());
    SetFocus(owned_);
  });
  INPUT tab[] = {plx::testing::key(VK_TAB), plx::testing::key(VK_TAB, true)};
  ASSERT_EQ(SendInput(2, tab, sizeof(INPUT)), 2u);
  EXPECT_TRUE(plx::testing::wait_for_gui([&] { return heard(EVENT_OBJECT_FOCUS).count(button_uid) > 0; }, 60000));
  on_gui([&] {
    EXPECT_EQ(long_answer(root.get(), &IAccessible::get_accState, 2) & (STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED),
              STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED);
    VARIANT selection;
    EXPECT_EQ(root->get_accSelection(&selection), S_OK);
    EXPECT_EQ(selection.vt, VT_I4);
    EXPECT_EQ(selection.lVal, 2);
    VARIANT focus;
    EXPECT_EQ(root->get_accFocus(&focus), S_OK);
    ASSERT_EQ(focus.vt, VT_DISPATCH) << "the focused child's own server";
    held<IAccessible> focused;
    EXPECT_EQ(focus.pdispVal->QueryInterface(IID_IAccessible, focused.out()), S_OK);
    VariantClear(&focus);
    EXPECT_EQ(long_answer(focused.get(), &IAccessible::get_accRole, CHILDID_SELF), ROLE_SYSTEM_PUSHBUTTON);
  });

  // The reader asks for the object of the event (its object id, the element's UID): the button's server.
  {
    held<IAccessible> from_event;
    ASSERT_EQ(AccessibleObjectFromWindow(owned_, static_cast<DWORD>(button_uid), IID_IAccessible, from_event.out()),
              S_OK);
    on_gui([&] { EXPECT_EQ(name_of(from_event.get(), CHILDID_SELF), L"Install now"); });
  }

  // A page switch hides every accessible element; the servers the reader still holds are disconnected.
  held<IAccessible> button;
  held<IEnumVARIANT> clone;
  on_gui([&] {
    button.reset(child_object(root.get(), 2));
    held<IEnumVARIANT> items;
    ASSERT_EQ(root->QueryInterface(IID_IEnumVARIANT, items.out()), S_OK);
    ASSERT_EQ(items->Clone(reinterpret_cast<IEnumVARIANT**>(clone.out())), S_OK);
  });
  ASSERT_NE(button.get(), nullptr);
  on_gui([&] { ASSERT_EQ(core_->Attach(L"IDR_HTM_ACC_OTHER", nullptr, true, window().GetHwnd()), 0u); });
  EXPECT_TRUE(plx::testing::wait_for_gui([&] { return heard(EVENT_OBJECT_HIDE).size() >= accessible.size(); }, 60000));
  const std::multiset<LONG> hidden = heard(EVENT_OBJECT_HIDE);
  EXPECT_EQ(std::set<LONG>(hidden.begin(), hidden.end()), accessible);

  on_gui([&] {
    for (IAccessible* old : {root.get(), button.get()}) {
      LONG number = 0;
      BSTR text = nullptr;
      VARIANT v;
      VariantInit(&v);
      IDispatch* object = nullptr;
      void* any = nullptr;
      const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
          {"QueryInterface", [&] { return old->QueryInterface(IID_IAccessible, &any); }},
          {"GetTypeInfoCount", [&] { UINT n = 0; return old->GetTypeInfoCount(&n); }},
          {"get_accParent", [&] { return old->get_accParent(&object); }},
          {"get_accChildCount", [&] { return old->get_accChildCount(&number); }},
          {"get_accChild", [&] { return old->get_accChild(id(0), &object); }},
          {"get_accName", [&] { return old->get_accName(id(0), &text); }},
          {"get_accValue", [&] { return old->get_accValue(id(0), &text); }},
          {"get_accDescription", [&] { return old->get_accDescription(id(0), &text); }},
          {"get_accRole", [&] { return old->get_accRole(id(0), &v); }},
          {"get_accState", [&] { return old->get_accState(id(0), &v); }},
          {"get_accHelp", [&] { return old->get_accHelp(id(0), &text); }},
          {"get_accHelpTopic", [&] { return old->get_accHelpTopic(&text, id(0), &number); }},
          {"get_accKeyboardShortcut", [&] { return old->get_accKeyboardShortcut(id(0), &text); }},
          {"get_accFocus", [&] { return old->get_accFocus(&v); }},
          {"get_accSelection", [&] { return old->get_accSelection(&v); }},
          {"get_accDefaultAction", [&] { return old->get_accDefaultAction(id(0), &text); }},
          {"accSelect", [&] { return old->accSelect(SELFLAG_TAKEFOCUS, id(0)); }},
          {"accLocation", [&] { return old->accLocation(&number, &number, &number, &number, id(0)); }},
          {"accNavigate", [&] { return old->accNavigate(NAVDIR_NEXT, id(0), &v); }},
          {"accHitTest", [&] { return old->accHitTest(0, 0, &v); }},
          {"accDoDefaultAction", [&] { return old->accDoDefaultAction(id(0)); }},
          {"put_accName", [&] { return old->put_accName(id(0), nullptr); }},
          {"put_accValue", [&] { return old->put_accValue(id(0), nullptr); }},
      };
      for (const auto& [name, call] : calls) EXPECT_EQ(call(), RPC_E_DISCONNECTED) << name;
      auto* items = dynamic_cast<IEnumVARIANT*>(static_cast<plx::ui::accessibility::AccServer*>(old));
      ASSERT_NE(items, nullptr);
      VARIANT item;
      IEnumVARIANT* copy = nullptr;
      EXPECT_EQ(items->Next(1, &item, nullptr), RPC_E_DISCONNECTED);
      EXPECT_EQ(items->Skip(1), RPC_E_DISCONNECTED);
      EXPECT_EQ(items->Reset(), RPC_E_DISCONNECTED);
      EXPECT_EQ(items->Clone(&copy), RPC_E_DISCONNECTED);
    }
  });
  on_gui([&] {
    VARIANT item;
    EXPECT_EQ(clone->Next(1, &item, nullptr), RPC_E_DISCONNECTED) << "a clone goes with its server";
  });
  // The new page is the reader's on its next question.
  held<IAccessible> next(ask());
  ASSERT_NE(next.get(), nullptr);
  EXPECT_NE(next.get(), root.get());
  on_gui([&] { EXPECT_EQ(name_of(next.get(), 1), L"The next page"); });
}

TEST_F(page_accessibility_test, AnElementThatGoesLeavesItsParentAndARefreshRebuildsOnTheNextRequest) {
  hook();
  held<IAccessible> root(ask());
  ASSERT_NE(root.get(), nullptr);
  const LONG help = uid(L"help");
  held<IAccessible> link;
  on_gui([&] {
    link.reset(child_object(root.get(), 8));
    ASSERT_NE(link.get(), nullptr);
    ASSERT_EQ(name_of(link.get(), CHILDID_SELF), L"Help");
    ASSERT_EQ(HTMLayoutDeleteElement(element(L"help")), HL_OK);
    LONG count = 0;
    EXPECT_EQ(root->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(name_of(root.get(), 8), L"Privacy") << "the next link moved up";
    BSTR name = nullptr;
    EXPECT_EQ(link->get_accName(id(0), &name), RPC_E_DISCONNECTED);
  });
  EXPECT_TRUE(plx::testing::wait_for_gui([&] { return heard(EVENT_OBJECT_HIDE).count(help) == 1; }, 60000));

  // A refresh drops the cached children; the next request for the client area collects them again.
  on_gui([&] {
    core_->RefreshAccessibleObjects();
    LONG count = -1;
    EXPECT_EQ(root->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 0);
  });
  held<IAccessible> again(ask());
  EXPECT_EQ(again.get(), root.get()) << "the root keeps its server";
  on_gui([&] {
    LONG count = -1;
    EXPECT_EQ(root->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 8);
  });
}

TEST_F(page_accessibility_test, AnElementRestyledAtRunTimeGetsAnAccessibleObject) {
  held<IAccessible> root(ask());
  ASSERT_NE(root.get(), nullptr);
  on_gui([&] {
    const HELEMENT late = element(L"late");
    EXPECT_EQ(attribute_of(late, "IAccPtr"), L"<none>") << "no role, so not made accessible";
    HTMLayoutSetAttributeByName(late, "role", L"group");
    plx::ui::accessibility::EnsureAccessible(late);
    HTMLayoutUpdateElement(late, TRUE);
    EXPECT_EQ(plx::testing::style_value(late, "behavior"), L"PxBehav_IAccFactory clickable")
        << "the factory before the behaviour it had";
    plx::ui::accessibility::AccServer* server = plx::ui::accessibility::AccServer::Of(late);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(long_answer(server, &IAccessible::get_accRole, CHILDID_SELF), ROLE_SYSTEM_GROUPING);

    // The root's children are rebuilt when it is ensured again: the new object is among them.
    LONG before = 0, after = 0;
    root->get_accChildCount(&before);
    plx::ui::accessibility::EnsureAccessible(root_of(owned_));
    root->get_accChildCount(&after);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(long_answer(root.get(), &IAccessible::get_accRole, after), ROLE_SYSTEM_GROUPING);
    EXPECT_EQ(name_of(root.get(), after), L"late");
  });
}

}  // namespace
