// What elements are to a reader, rule by rule: the role table (classes and selectors before control types,
// control types before the attribute "role", an unknown "role" falling through, then state, commands, string
// ids, the caption, options and texts), the names (acc_text, a menu item's caption, title_id, the string an
// IDS names, a string that cannot be loaded) and the labels of fields (the cell before, a previous sibling;
// none beside a control or without IDS).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/html_view.h"
#include "ui/accessibility/accessible_names.h"
#include "ui/accessibility/accessible_traits.h"
#include "ui/tests/support/core_fixture.h"

namespace {

using plx::testing::by_id;
using plx::testing::root_of;
using plx::ui_testing::core_test;
namespace acc = plx::ui::accessibility;

class accessible_traits_test : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    ASSERT_EQ(attach(L"IDR_HTM_ACC_ROLES"), 0u);
  }
  HELEMENT element(const wchar_t* id) {
    HELEMENT e = by_id(root_of(window().GetHwnd()), id);
    EXPECT_NE(e, nullptr) << id;
    return e;
  }
};

TEST_F(accessible_traits_test, TheFirstMatchingRuleGivesTheRole) {
  struct role_case {
    const wchar_t* id;
    LONG role;
  };
  const role_case cases[] = {
      {L"taskbar", ROLE_SYSTEM_MENUBAR},       {L"sub_menu", ROLE_SYSTEM_MENUPOPUP},
      {L"item", ROLE_SYSTEM_MENUITEM},         {L"combo", ROLE_SYSTEM_COMBOBOX},
      {L"named_popup", ROLE_SYSTEM_COMBOBOX},  {L"column", ROLE_SYSTEM_COLUMN},
      {L"href_span", ROLE_SYSTEM_LINK},        {L"edit", ROLE_SYSTEM_TEXT},
      {L"password", ROLE_SYSTEM_TEXT},         {L"area", ROLE_SYSTEM_TEXT},
      {L"button", ROLE_SYSTEM_PUSHBUTTON},     {L"check", ROLE_SYSTEM_CHECKBUTTON},
      {L"radio", ROLE_SYSTEM_RADIOBUTTON},     {L"list", ROLE_SYSTEM_LIST},
      {L"dropdown", ROLE_SYSTEM_COMBOBOX},     {L"dd_option", ROLE_SYSTEM_MENUITEM},
      {L"progress", ROLE_SYSTEM_PROGRESSBAR},  {L"menu", ROLE_SYSTEM_MENUPOPUP},
      {L"menu_item", ROLE_SYSTEM_MENUITEM},    {L"path", ROLE_SYSTEM_STATICTEXT},
      {L"txt", ROLE_SYSTEM_STATICTEXT},        {L"toolbar", ROLE_SYSTEM_TOOLBAR},
      {L"tabs", ROLE_SYSTEM_PAGETABLIST},      {L"unknown_role", ROLE_SYSTEM_PUSHBUTTON},
      {L"command", ROLE_SYSTEM_PUSHBUTTON},    {L"ids", ROLE_SYSTEM_STATICTEXT},
      {L"caption", ROLE_SYSTEM_TITLEBAR},      {L"cur_item", ROLE_SYSTEM_TEXT},
      {L"text_p", ROLE_SYSTEM_STATICTEXT},     {L"text_h2", ROLE_SYSTEM_STATICTEXT},
      {L"empty_p", 0},                         {L"plain", 0},
  };
  on_gui([&] {
    for (const role_case& c : cases) EXPECT_EQ(acc::GetAccessibleRole(element(c.id)), c.role) << c.id;
    // A popup's state bit makes a menu of an element without other role.
    const HELEMENT plain = element(L"plain");
    HTMLayoutSetElementState(plain, STATE_POPUP, 0, FALSE);
    EXPECT_EQ(acc::GetAccessibleRole(plain), ROLE_SYSTEM_MENUPOPUP);
    EXPECT_EQ(acc::GetAccessibleRole(nullptr), 0);
  });
}

TEST_F(accessible_traits_test, StatesFollowTheElementsEngineState) {
  on_gui([&] {
    EXPECT_EQ(acc::GetAccessibleState(root_of(window().GetHwnd())) &
                  (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE),
              STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE);
    const HELEMENT check = element(L"check");
    EXPECT_EQ(acc::GetAccessibleState(check) & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_UNAVAILABLE), 0);
    HTMLayoutSetElementState(check, STATE_CHECKED | STATE_DISABLED, 0, TRUE);
    EXPECT_EQ(acc::GetAccessibleState(check) & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_SELECTED | STATE_SYSTEM_UNAVAILABLE),
              STATE_SYSTEM_CHECKED | STATE_SYSTEM_SELECTED | STATE_SYSTEM_UNAVAILABLE);
    const HELEMENT plain = element(L"plain");
    HTMLayoutSetAttributeByName(plain, "hidden", L"");
    HTMLayoutUpdateElement(plain, TRUE);
    EXPECT_EQ(acc::GetAccessibleState(plain) & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN),
              STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN);
  });
}

TEST_F(accessible_traits_test, NamesComeFromTheirTextsAndStringIds) {
  on_gui([&] {
    EXPECT_EQ(acc::GetAccessibleName(element(L"spoken"), 0), L"Spoken");
    EXPECT_EQ(acc::GetAccessibleName(element(L"menu_entry"), ROLE_SYSTEM_MENUITEM), L"Open");
    EXPECT_EQ(acc::GetAccessibleName(element(L"menu_entry"), 0), L"Open Ctrl+O");
    EXPECT_EQ(acc::GetAccessibleName(element(L"cell_input"), ROLE_SYSTEM_TEXT), L"User name");

    EXPECT_EQ(acc::AttachName(element(L"titled")), L"Title text") << "title_id before the IDS inside";
    EXPECT_EQ(acc::AttachName(element(L"with_ids_inside")), L"Install now");
    EXPECT_EQ(acc::AttachName(element(L"plain")), L"plain");
    EXPECT_EQ(acc::AttachName(element(L"missing_ids")), L"") << "a string that cannot be loaded names nothing";
  });
}

TEST_F(accessible_traits_test, AFieldsLabelIsTheCellBeforeOrThePreviousSiblingWithIds) {
  struct label_case {
    const wchar_t* id;
    std::optional<std::wstring> label;
  };
  const label_case cases[] = {
      {L"after_label", L"User name"},   // the previous sibling
      {L"in_cell", L"User name"},       // inside the cell before, found in it
      {L"cell_input", L"User name"},    // an input: its cell's previous cell
      {L"after_control", std::nullopt},  // a control before: the field itself, without IDS
      {L"after_plain", std::nullopt},    // the sibling has no IDS
      {L"edit", std::nullopt},           // the field's box has a sibling without IDS
  };
  on_gui([&] {
    for (const label_case& c : cases) EXPECT_EQ(acc::FindFieldLabel(element(c.id)), c.label) << c.id;
  });
}

}  // namespace
