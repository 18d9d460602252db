// The dialog's commands as a person gives them, by clicking the page's buttons in a modal dialog: the
// commands that end it with the standard codes, a name in other letter case that is no dialog command,
// minimising, maximising and restoring, reloading the page, and the window rectangle kept as it closes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ui/tests/dialog_commands/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;
using plx::testing::attribute_of;
using plx::testing::uid_of;

constexpr wchar_t kButtons[] = L"IDR_HTM_CMD_BUTTONS";

struct end_case {
  const wchar_t* button;  // its id is its command
  INT_PTR result;
};

class dialog_end_codes_test : public dialog_test, public ::testing::WithParamInterface<end_case> {};

TEST_P(dialog_end_codes_test, AClickEndsTheDialogWithTheCommandsCode) {
  const end_case c = GetParam();
  ASSERT_TRUE(open(kButtons));
  ASSERT_TRUE(click(std::wstring(L"#") + c.button));
  EXPECT_EQ(wait_end(), std::optional<INT_PTR>(c.result));
  EXPECT_EQ(dialog().m_LastCommand, c.button);
  EXPECT_TRUE(app().executed.empty()) << "a dialog command does not reach the executor";
}

INSTANTIATE_TEST_SUITE_P(Commands, dialog_end_codes_test,
                         ::testing::Values(end_case{L"close", IDCANCEL}, end_case{L"ok", IDOK},
                                           end_case{L"cancel", IDCANCEL}, end_case{L"abort", IDABORT},
                                           end_case{L"retry", IDRETRY}, end_case{L"ignore", IDIGNORE},
                                           end_case{L"continue", IDCONTINUE}, end_case{L"yes", IDYES},
                                           end_case{L"no", IDNO}),
                         [](const auto& info) {
                           std::string name;
                           for (const wchar_t* c = info.param.button; *c; ++c) name += static_cast<char>(*c);
                           return name;
                         });

class dialog_commands_test : public dialog_test {
 protected:
  std::vector<std::wstring> executed() {
    std::vector<std::wstring> copy;
    on_dialog([&] { copy = app().executed; });
    return copy;
  }
};

TEST_F(dialog_commands_test, ACapitalOkIsNoDialogCommandAndGoesToTheExecutor) {
  ASSERT_TRUE(open(kButtons));
  ASSERT_TRUE(click(L"#OK"));
  ASSERT_TRUE(wait_until([&] { return !app().executed.empty(); }));
  EXPECT_EQ(executed(), std::vector<std::wstring>{L"OK"});
  EXPECT_FALSE(ended()) << "the dialog stays open";
  on_dialog([&] { EXPECT_EQ(dialog().m_LastCommand, L"OK") << "the last command is kept all the same"; });
  ASSERT_TRUE(click(L"#ok"));
  EXPECT_EQ(wait_end(), std::optional<INT_PTR>(IDOK));
}

TEST_F(dialog_commands_test, MaximizeRestoreMaximizesThenRestoresWithTheButtonsImage) {
  ASSERT_TRUE(open(kButtons));
  RECT normal{};
  GetWindowRect(hwnd(), &normal);
  ASSERT_TRUE(click(L"#maximize_restore"));
  ASSERT_TRUE(wait_until([&] { return IsZoomed(hwnd()) != FALSE; }));
  on_dialog([&] { EXPECT_EQ(attribute_of(element(L"#maximize_restore"), "image"), L"restore"); });

  ASSERT_TRUE(click(L"#maximize_restore"));
  ASSERT_TRUE(wait_until([&] { return !IsZoomed(hwnd()); }));
  on_dialog([&] {
    EXPECT_EQ(attribute_of(element(L"#maximize_restore"), "image"), L"maximize");
    EXPECT_EQ(GetFocus(), hwnd()) << "the restored dialog has the focus";
  });
  RECT restored{};
  GetWindowRect(hwnd(), &restored);
  EXPECT_TRUE(EqualRect(&restored, &normal)) << "back at its place and size";
}

TEST_F(dialog_commands_test, ReloadPageAttachesTheSamePageAgain) {
  ASSERT_TRUE(open(kButtons));
  UINT first_root = 0;
  on_dialog([&] {
    first_root = uid_of(element(L"body"));
    HTMLayoutSetAttributeByName(element(L"#body"), "changed", L"yes");
  });
  ASSERT_TRUE(click(L"#reload_page"));
  ASSERT_TRUE(wait_until([&] { return dialog().completions == 2; }));
  on_dialog([&] {
    ASSERT_NE(element(L"#reload_page"), nullptr) << "the page is there again";
    EXPECT_NE(uid_of(element(L"body")), first_root) << "a new document";
    EXPECT_EQ(attribute_of(element(L"#body"), "changed"), L"<none>");
  });
  EXPECT_FALSE(ended());
}

// The window rectangle goes to the settings as the dialog closes, unless it is minimised then.
struct rect_case {
  const char* name;
  bool minimise_first;
};

class dialog_window_rect_test : public dialog_test, public ::testing::WithParamInterface<rect_case> {};

TEST_P(dialog_window_rect_test, TheRectangleIsSavedUnlessTheWindowIsMinimised) {
  ASSERT_TRUE(open(kButtons));
  RECT shown{};
  GetWindowRect(hwnd(), &shown);
  if (GetParam().minimise_first) {
    ASSERT_TRUE(click(L"#minimize"));
    ASSERT_TRUE(wait_until([&] { return IsIconic(hwnd()) != FALSE; }));
    // A minimised window has no button to click: a behaviour's element command closes it.
    EXPECT_EQ(send_element_command(L"#cancel", L"cancel"), 1);
  } else {
    ASSERT_TRUE(click(L"#cancel"));
  }
  ASSERT_EQ(wait_end(), std::optional<INT_PTR>(IDCANCEL));
  const std::optional<std::vector<BYTE>> saved = app().setting(L"rect_v8_CMD_BUTTONS");
  if (GetParam().minimise_first) {
    EXPECT_FALSE(saved.has_value());
    return;
  }
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->size(), 16u);
  std::int32_t values[4] = {};
  std::memcpy(values, saved->data(), sizeof values);
  EXPECT_EQ(values[0], shown.left);
  EXPECT_EQ(values[1], shown.top);
  EXPECT_EQ(values[2], shown.right);
  EXPECT_EQ(values[3], shown.bottom);
}

INSTANTIATE_TEST_SUITE_P(Closing, dialog_window_rect_test,
                         ::testing::Values(rect_case{"Normal", false}, rect_case{"Minimised", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
