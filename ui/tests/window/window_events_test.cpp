// The window-level behaviour events: a click becomes the command of the target's px_command, id or name
// (offered to OnCommand first, executed only when it declines), a check box click raises the selection
// event, menu items and a select's current option the focus event, and the framework popup's owner is found by the UID in "p" (a value naming nothing does nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/gui_thread.h"
#include "tests/support/html_view.h"
#include "ui/tests/support/core_fixture.h"
#include "ui/window/element_lookup.h"

namespace {

using plx::testing::attribute_of;
using plx::testing::by_id;
using plx::testing::root_of;
using plx::testing::select_one;
using plx::ui_testing::core_test;

class window_events_test : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    ASSERT_EQ(attach(L"IDR_HTM_WINDOW_EVENTS"), 0u);
  }
  HELEMENT root() { return root_of(window().GetHwnd()); }
  HELEMENT element(const wchar_t* id) { return by_id(root(), id); }
  static bool send(HELEMENT target, UINT code) {
    BOOL handled = FALSE;
    EXPECT_EQ(HTMLayoutSendEvent(target, code, target, 0, &handled), HL_OK);
    return handled != FALSE;
  }
};

struct click_case {
  const wchar_t* selector;
  bool window_takes;              // OnCommand handles the command
  const wchar_t* offered;         // the command text OnCommand saw, none when nothing was built
  const wchar_t* executed;        // what the application carried out, none when nothing was
  bool handled;
};

TEST_F(window_events_test, AClickSendsTheCommandOfPxCommandIdOrName) {
  const click_case cases[] = {
      {L"#all", true, L"app:from_command", nullptr, true},
      {L"#all", false, L"app:from_command", L"app:from_command", true},
      {L"#with_id", true, L"with_id", nullptr, true},
      {L"button[name=only_name]", true, L"only_name", nullptr, true},
      {L"button.bare", true, nullptr, nullptr, false},
  };
  for (const click_case& c : cases) {
    window().commands.clear();
    app().executed.clear();
    on_gui([&] {
      window().takes_commands = c.window_takes;
      HELEMENT target = select_one(root(), c.selector);
      ASSERT_NE(target, nullptr) << c.selector;
      EXPECT_EQ(send(target, BUTTON_CLICK), c.handled) << c.selector;
    });
    EXPECT_EQ(window().commands, c.offered ? std::vector<std::wstring>{c.offered} : std::vector<std::wstring>{})
        << c.selector;
    EXPECT_EQ(app().executed, c.executed ? std::vector<std::wstring>{c.executed} : std::vector<std::wstring>{})
        << c.selector << (c.window_takes ? ": a command the window took is not executed again" : "");
  }
}

// Window events of the GUI thread, heard by a hook on the test's thread.
struct heard_events {
  static inline std::vector<std::tuple<DWORD, HWND, LONG>>* seen = nullptr;
  static void CALLBACK proc(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (seen) seen->emplace_back(event, window, object);
  }
};

TEST_F(window_events_test, ACheckBoxClickRaisesTheSelectionEventForItsUid) {
  std::vector<std::tuple<DWORD, HWND, LONG>> seen;
  heard_events::seen = &seen;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_SELECTION, EVENT_OBJECT_SELECTION, nullptr, &heard_events::proc,
                                       0, gui_thread_id(), WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  LONG uid = 0;
  on_gui([&] {
    uid = static_cast<LONG>(plx::ui::window::UidOf(element(L"check")));
    send(element(L"check"), BUTTON_CLICK);
    send(element(L"with_id"), BUTTON_CLICK);  // no check box: no selection event
  });
  EXPECT_TRUE(plx::testing::wait_for_gui([&] { return !seen.empty(); }, 60000));
  plx::testing::pump_messages();
  UnhookWinEvent(hook);
  heard_events::seen = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<0>(seen[0]), EVENT_OBJECT_SELECTION);
  EXPECT_EQ(std::get<1>(seen[0]), window().GetHwnd());
  EXPECT_EQ(std::get<2>(seen[0]), uid);
}

struct focus_case {
  const wchar_t* target;
  UINT code;
  const wchar_t* focused;  // the element whose UID the focus event names, none for no event
};

TEST_F(window_events_test, MenuItemsAndTheCurrentOptionOfASelectGetTheFocusEvent) {
  const focus_case cases[] = {
      {L"sel", MENU_ITEM_ACTIVE, L"chosen_option"},
      {L"sel", HL_HANDLED | SELECT_SELECTION_CHANGED, L"chosen_option"},
      {L"menu_item", MENU_ITEM_ACTIVE, L"menu_item"},
      {L"first_option", MENU_ITEM_ACTIVE, L"first_option"},
      {L"with_id", MENU_ITEM_ACTIVE, nullptr},
      {L"menu", MENU_ITEM_ACTIVE, nullptr},
  };
  for (const focus_case& c : cases) {
    std::vector<std::tuple<DWORD, HWND, LONG>> seen;
    heard_events::seen = &seen;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &heard_events::proc, 0,
                                         gui_thread_id(), WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    LONG expected = 0;
    on_gui([&] {
      if (c.focused) expected = static_cast<LONG>(plx::ui::window::UidOf(element(c.focused)));
      send(element(c.target), c.code);
      // A marker after it, so that the hook's queue is known to hold everything before.
      NotifyWinEvent(EVENT_OBJECT_FOCUS, nullptr, -77, 0);
    });
    EXPECT_TRUE(plx::testing::wait_for_gui(
        [&] { return !seen.empty() && std::get<2>(seen.back()) == -77; }, 60000));
    UnhookWinEvent(hook);
    heard_events::seen = nullptr;
    seen.pop_back();
    if (!c.focused) {
      EXPECT_TRUE(seen.empty()) << c.target;
      continue;
    }
    ASSERT_EQ(seen.size(), 1u) << c.target;
    EXPECT_EQ(std::get<1>(seen[0]), window().GetHwnd());
    EXPECT_EQ(std::get<2>(seen[0]), expected) << c.target;
  }
}

TEST_F(window_events_test, TheEnginesEditMenuIsLocalisedWhenItIsSetUp) {
  on_gui([&] {
    for (const wchar_t* id : {L"edit_item", L"other_item"}) {
      EXPECT_EQ(plx::testing::text_of(element(id)), L"Welcome to the test page") << "localised with the page";
      HTMLayoutSetElementInnerText16(element(id), L"-", 1);
    }
    EXPECT_FALSE(send(element(L"behavior_edit_menu"), CONTEXT_MENU_SETUP));
    send(element(L"other_menu"), CONTEXT_MENU_SETUP);
    EXPECT_EQ(plx::testing::text_of(element(L"edit_item")), L"Welcome to the test page");
    EXPECT_EQ(plx::testing::text_of(element(L"other_item")), L"-") << "another menu is left alone";
  });
}

struct popup_case {
  const wchar_t* what;
  std::wstring p;           // the popup's "p": the owner's UID, or a value naming nothing
  bool reaches_owner;
};

TEST_F(window_events_test, TheFrameworkPopupReachesItsOwnerOnlyByALiveUid) {
  std::wstring owner_uid;
  on_gui([&] { owner_uid = std::to_wstring(plx::ui::window::UidOf(element(L"combo"))); });
  const popup_case cases[] = {
      {L"the owner's UID", owner_uid, true},
      {L"no number", L"combo", false},
      {L"a UID of nothing", L"4000000", false},
      {L"an address-like number", L"140737488355328", false},
      {L"empty", L"", false},
  };
  for (const popup_case& c : cases) {
    on_gui([&] {
      HELEMENT popup = element(L"combo_popup");
      HELEMENT owner = element(L"combo");
      HL_VALUE empty{};
      empty.type = HL_T_STRING;
      empty.string_value = L"";
      HTMLayoutControlSetValue(owner, &empty);
      HTMLayoutSetAttributeByName(owner, "has_popup", L"yes");
      HTMLayoutSetAttributeByName(popup, "p", c.p.c_str());
      window().events.clear();

      // A click on an item of the popup (sinking): the item's "val", else its text, becomes the owner's value.
      EXPECT_TRUE(send(element(L"with_val"), MENU_ITEM_CLICK)) << c.what;
      HL_VALUE value{};
      HTMLayoutControlGetValue(owner, &value);
      EXPECT_EQ(std::wstring(value.string_value ? value.string_value : L""), c.reaches_owner ? L"chosen value" : L"")
          << c.what;
      send(element(L"text_only"), MENU_ITEM_CLICK);
      HTMLayoutControlGetValue(owner, &value);
      EXPECT_EQ(std::wstring(value.string_value ? value.string_value : L""), c.reaches_owner ? L"Inner text" : L"")
          << c.what;
      const bool told = std::find(window().events.begin(), window().events.end(), L"5 combo") != window().events.end();
      EXPECT_EQ(told, c.reaches_owner) << c.what << ": the owner hears the selection change";

      // The popup going away releases its owner.
      EXPECT_TRUE(send(popup, POPUP_DISMISSED)) << c.what;
      EXPECT_EQ(attribute_of(owner, "has_popup"), c.reaches_owner ? L"<none>" : L"yes") << c.what;
      EXPECT_EQ(attribute_of(popup, "p"), c.reaches_owner ? L"0" : c.p) << c.what;
    });
  }
  // A popup of another kind is not the core's.
  on_gui([&] { EXPECT_FALSE(send(element(L"subscriber_a"), POPUP_DISMISSED)); });
}

}  // namespace
