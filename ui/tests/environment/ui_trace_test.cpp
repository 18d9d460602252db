// The UI action trace: while the application's trace switch is on, clicks on buttons, check boxes, radio
// buttons and menu items and handled selection changes in an HTML window each give one line, "[page] " and
// the element's kind and name; a click on an element without name attributes gives none. Events are routed
// through the engine from the element up to the window, as a person's clicks are.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "ui/tests/support/core_fixture.h"
#include "ui/window/element_lookup.h"

namespace {

using plx::ui_testing::core_test;

// Takes selection changes, so that the window hears them with the handled flag as a select's behaviour
// makes it.
class TakesSelection : public htmlayout::behavior {
 public:
  TakesSelection() : behavior(HANDLE_BEHAVIOR_EVENT, "TakesSelection") {}
  BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS& params) override {
    return params.code == SELECT_SELECTION_CHANGED;
  }
};

class UiTraceTest : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    app().AddBehaviour(std::make_unique<TakesSelection>());
    ASSERT_EQ(attach(L"IDR_HTM_SCR_TRACE"), 0u);
    on_gui([&] { app().SetUiTrace(true); });
  }

  // The trace lines of one event sent to the element with `id`, with the state bits `set_state` set first.
  std::vector<std::wstring> TraceOf(const char* id, UINT code, UINT set_state = 0) {
    std::vector<std::wstring> lines;
    on_gui([&] {
      HELEMENT element = window().GetElementById(id);
      ASSERT_NE(element, nullptr) << id;
      if (set_state) HTMLayoutSetElementState(element, set_state, 0, FALSE);
      app().traced.clear();
      BOOL handled = FALSE;
      ASSERT_EQ(HTMLayoutSendEvent(element, code, element, 0, &handled), HL_OK);
      lines = app().traced;
    });
    return lines;
  }
  HELEMENT FirstOf(LPCWSTR selector) {
    HELEMENT found = nullptr;
    on_gui([&] {
      HELEMENT root = nullptr;
      HTMLayoutGetRootElement(window().GetHwnd(), &root);
      found = plx::ui::window::FirstSelected(root, selector);
    });
    return found;
  }
  std::vector<std::wstring> TraceOf(HELEMENT element, UINT code) {
    std::vector<std::wstring> lines;
    on_gui([&] {
      app().traced.clear();
      BOOL handled = FALSE;
      ASSERT_EQ(HTMLayoutSendEvent(element, code, element, 0, &handled), HL_OK);
      lines = app().traced;
    });
    return lines;
  }
  using Lines = std::vector<std::wstring>;
};

TEST_F(UiTraceTest, AClickTracesTheElementsKindAndItsFirstNameAttribute) {
  struct Case {
    const char* id;
    UINT code;
    UINT state;
    const wchar_t* line;
  };
  const Case cases[] = {
      // A check box bound with "RW" shows its binding and its state, not its command.
      {"bound_box", BUTTON_CLICK, 0, L"[IDR_HTM_SCR_TRACE] {checkbox} settings.flag (0)"},
      {"bound_box", BUTTON_CLICK, STATE_CHECKED, L"[IDR_HTM_SCR_TRACE] {checkbox} settings.flag (1)"},
      {"command_box", BUTTON_CLICK, 0, L"[IDR_HTM_SCR_TRACE] {checkbox} app:box_command (0)"},
      {"radio_by_id", BUTTON_CLICK, STATE_CHECKED, L"[IDR_HTM_SCR_TRACE] {radiobutton} radio_by_id (1)"},
      {"command_button", BUTTON_CLICK, 0, L"[IDR_HTM_SCR_TRACE] {button} app:go"},
      {"id_button", BUTTON_CLICK, 0, L"[IDR_HTM_SCR_TRACE] {button} id_button"},
      {"menu_item", MENU_ITEM_CLICK, 0, L"[IDR_HTM_SCR_TRACE] {menu item} app:menu_command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(TraceOf(c.id, c.code, c.state), Lines{c.line});
  }
  // By "name" alone.
  EXPECT_EQ(TraceOf(FirstOf(L"input[name=\"radio_by_name\"]"), BUTTON_CLICK),
            Lines{L"[IDR_HTM_SCR_TRACE] {radiobutton} radio_by_name (0)"});
  EXPECT_EQ(TraceOf(FirstOf(L"button[name=\"named_button\"]"), BUTTON_CLICK),
            Lines{L"[IDR_HTM_SCR_TRACE] {button} named_button"});
}

TEST_F(UiTraceTest, AClickOnAnElementWithoutNameAttributesTracesNothing) {
  for (const wchar_t* selector : {L"button.nameless", L"input.nameless_box", L"li.nameless_item"}) {
    SCOPED_TRACE(testing::Message() << "selector " << std::string(selector, selector + std::wcslen(selector)));
    HELEMENT element = FirstOf(selector);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(TraceOf(element, BUTTON_CLICK).empty());
    EXPECT_TRUE(TraceOf(element, MENU_ITEM_CLICK).empty());
  }
}

TEST_F(UiTraceTest, AHandledSelectionTracesTheParentsNameAndTheCurrentOptionsValue) {
  // The drop-down's current option with a value, then one without.
  on_gui([&] {
    HELEMENT select = window().GetElementById("choice");
    HELEMENT second = nullptr;
    HTMLayoutGetNthChild(select, 1, &second);
    HTMLayoutSetElementState(second, STATE_CURRENT, 0, FALSE);
  });
  EXPECT_EQ(TraceOf("choice", SELECT_SELECTION_CHANGED),
            Lines{L"[IDR_HTM_SCR_TRACE] {combobox} settings.choice (second)"});
  on_gui([&] {
    HELEMENT select = window().GetElementById("choice");
    HELEMENT second = nullptr, third = nullptr;
    HTMLayoutGetNthChild(select, 1, &second);
    HTMLayoutGetNthChild(select, 2, &third);
    HTMLayoutSetElementState(second, 0, STATE_CURRENT, FALSE);
    HTMLayoutSetElementState(third, STATE_CURRENT, 0, FALSE);
  });
  EXPECT_EQ(TraceOf("choice", SELECT_SELECTION_CHANGED), Lines{L"[IDR_HTM_SCR_TRACE] {combobox} settings.choice"});
  // No drop-down: the parent's name alone, by "id" and else by "class".
  EXPECT_EQ(TraceOf("not_a_list", SELECT_SELECTION_CHANGED), Lines{L"[IDR_HTM_SCR_TRACE] {combobox} list_owner"});
  EXPECT_EQ(TraceOf("classed", SELECT_SELECTION_CHANGED),
            Lines{L"[IDR_HTM_SCR_TRACE] {combobox} handles_selection styled"});
}

TEST_F(UiTraceTest, OtherEventsAndASwitchedOffTraceWriteNothing) {
  EXPECT_TRUE(TraceOf("command_button", BUTTON_PRESS).empty());
  // A selection change that no element handled.
  EXPECT_TRUE(TraceOf("id_button", SELECT_SELECTION_CHANGED).empty());
  on_gui([&] { app().SetUiTrace(false); });
  EXPECT_TRUE(TraceOf("command_button", BUTTON_CLICK).empty());
}

}  // namespace
