// Validation before OK, as a table over the marks a page puts on a field: no mark, or a mark without a
// message, lets OK close the dialog; a message (the text of the element "message_id" names, else
// "error_message") shows in the framework message box, with its angle brackets shown and not parsed, and the
// dialog stays open with the field focused once the person answered the box.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/tests/dialog_commands/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;
using plx::testing::by_id;
using plx::testing::html_of;
using plx::testing::root_of;
using plx::testing::text_of;

struct validation_case {
  const char* name;
  std::vector<std::pair<const char*, const wchar_t*>> marks;  // attributes put on "#field"
  const wchar_t* shown;                                       // the box's text, null: OK closes
};

class dialog_validation_test : public dialog_test, public ::testing::WithParamInterface<validation_case> {
 protected:
  // The visible core window of the dialog's thread other than the dialog: the message box. Dialog thread.
  HWND message_box() {
    struct search {
      HWND dialog;
      HWND found = nullptr;
    } s{hwnd()};
    EnumWindows(
        [](HWND w, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<search*>(param);
          if (w != s->dialog && IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() &&
              PxHtm_Base::FromHwnd(w)) {
            s->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
  }
};

TEST_P(dialog_validation_test, OkValidatesTheFirstMarkedField) {
  const validation_case& c = GetParam();
  ASSERT_TRUE(open(L"IDR_HTM_CMD_VALIDATE"));
  on_dialog([&] {
    for (const auto& [name, value] : c.marks) HTMLayoutSetAttributeByName(element(L"#field"), name, value);
  });
  ASSERT_TRUE(click(L"#ok"));
  if (!c.shown) {
    EXPECT_EQ(wait_end(), std::optional<INT_PTR>(IDOK));
    return;
  }
  HWND box = nullptr;
  ASSERT_TRUE(wait_until([&] { return (box = message_box()) != nullptr; })) << "the message box shows";
  on_dialog([&] {
    HELEMENT text = by_id(root_of(box), L"text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text_of(text), c.shown);
    EXPECT_EQ(plx::testing::select_one(text, L"b"), nullptr) << "no bracket became markup: " << html_of(text, false);
    if (std::wstring(c.shown).find(L'<') != std::wstring::npos) {
      const std::string html = html_of(text, false);
      EXPECT_NE(html.find("&lt"), std::string::npos) << html;
      EXPECT_NE(html.find("&gt"), std::string::npos) << html;
    }
  });
  ASSERT_TRUE(click(L"#ok", box));
  ASSERT_TRUE(wait_until([&] { return !IsWindow(box) && IsWindowEnabled(hwnd()); }));
  EXPECT_FALSE(ended()) << "the dialog stays open";
  on_dialog([&] {
    HELEMENT focus = nullptr;
    HTMLayoutGetFocusElement(hwnd(), &focus);
    EXPECT_EQ(focus, element(L"#field")) << "the marked field has the focus";
  });
}

INSTANTIATE_TEST_SUITE_P(
    Marks, dialog_validation_test,
    ::testing::Values(
        validation_case{"NoMark", {}, nullptr},
        validation_case{"MarkWithoutMessage", {{"invalid_value", L""}}, nullptr},
        validation_case{"EmptyErrorMessage", {{"invalid_value", L""}, {"error_message", L""}}, nullptr},
        validation_case{"MessageIdOfNoElement", {{"invalid_value", L""}, {"message_id", L"nowhere"}}, nullptr},
        validation_case{"MessageIdBeforeErrorMessage",
                        {{"invalid_value", L""}, {"message_id", L"nowhere"}, {"error_message", L"unseen"}},
                        nullptr},
        validation_case{"MessageIdText", {{"invalid_value", L""}, {"message_id", L"hint"}}, L"Digits only"},
        validation_case{"ErrorMessageWithBrackets",
                        {{"invalid_value", L""}, {"error_message", L"Use <0-9> & no <b>letters</b>"}},
                        L"Use <0-9> & no <b>letters</b>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
