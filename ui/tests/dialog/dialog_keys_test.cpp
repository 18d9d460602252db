// The dialog under real keys: Esc and Alt+F4 close through CloseByKey (which a derived dialog can refuse),
// Enter clicks the default button from a text field but not in a list or on a button, the arrows move the
// focus forward and back, F1 asks for help, F11 dumps the page only when the setting asks for it; a modal
// dialog ends with the code of its key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/gui_input.h"
#include "ui/behaviors/access_keys.h"
#include "ui/tests/dialog/dialog_fixture.h"

namespace {

using namespace plx::ui_testing;
using plx::testing::key;
using plx::testing::pump_messages;

constexpr UINT kFrameless = PxHtm_Dialog::kFrameless;

std::vector<INPUT> tap(BYTE vk) { return {key(vk), key(vk, true)}; }
std::vector<INPUT> alt_f4() { return {key(VK_MENU), key(VK_F4), key(VK_F4, true), key(VK_MENU, true)}; }

class dialog_keys_test : public dialog_test {
 protected:
  void send(std::vector<INPUT> events) {
    ASSERT_EQ(SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)), events.size());
    pump_messages();
  }
  void focus(const wchar_t* id) { ASSERT_EQ(HTMLayoutSetFocusElement(dialog().GetElementById(id)), HL_OK); }
  std::wstring focused() {
    HELEMENT element = nullptr;
    HTMLayoutGetFocusElement(hwnd(), &element);
    LPCWSTR id = nullptr;
    if (element) HTMLayoutGetAttributeByName(element, "id", &id);
    return id ? id : L"<none>";
  }
};

TEST_F(dialog_keys_test, EscAndAltF4CloseThroughCloseByKeyWhichADerivedDialogCanRefuse) {
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  focus(L"name");
  dialog().refuse = true;
  send(tap(VK_ESCAPE));
  send(alt_f4());
  EXPECT_EQ(dialog().closes, (std::vector<std::string>{"cancel refused", "cancel refused"}));
  EXPECT_TRUE(IsWindow(hwnd()) && IsWindowVisible(hwnd())) << "the refusing dialog stays";

  dialog().refuse = false;
  send(alt_f4());
  EXPECT_EQ(dialog().closes.back(), "cancel");
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  send(tap(VK_ESCAPE));
  EXPECT_EQ(dialog().closes, std::vector<std::string>{"cancel"}) << "Esc with no focused element";
}

TEST_F(dialog_keys_test, EnterClicksTheDefaultButtonFromATextFieldButNotInAListOrOnAButton) {
  struct row {
    const char* what;
    const wchar_t* focus;
    std::vector<std::wstring> commands;
  };
  const std::vector<row> rows = {
      {"a text field", L"name", {L"app:accepted"}},
      {"a text field inside a .list", L"in_list", {}},
      {"a button clicks itself", L"go", {L"app:go"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
    focus(r.focus);
    app().executed.clear();
    send(tap(VK_RETURN));
    EXPECT_EQ(app().executed, r.commands);
    EXPECT_TRUE(dialog().closes.empty());
  }
}

TEST_F(dialog_keys_test, ArrowsMoveTheFocusForwardAndBack) {
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  focus(L"name");
  std::vector<std::wstring> seen;
  for (const BYTE arrow : {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP, VK_UP}) {
    send(tap(arrow));
    seen.push_back(focused());
  }
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"other", L"go", L"other", L"name", L"host"}))
      << "backward from the first wraps to the last";
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "the Shift synthesised for the engine is gone again";
}

TEST_F(dialog_keys_test, F1AsksForHelpAndF11DumpsThePageOnlyWhenTheSettingAsksForIt) {
  ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
  send(tap(VK_F1));
  EXPECT_EQ(app().executed, std::vector<std::wstring>{L"app:help"});
  dialog().m_HelpDisabled = true;
  send(tap(VK_F1));
  EXPECT_EQ(app().executed.size(), 1u) << "help disabled";

  const wchar_t* dump = L"C:\\html_dump\\IDR_HTM_DLG_CAPTION.html";
  struct row {
    const char* what;
    bool stored;
    DWORD value;
    bool dumps;
  };
  const row rows[] = {{"no setting", false, 0, false}, {"zero", true, 0, false}, {"non-zero", true, 1, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    settings().settings.clear();
    if (r.stored) settings().Store(L"HtmlDump", r.value);
    send(tap(VK_F11));
    EXPECT_EQ(GetFileAttributesW(dump) != INVALID_FILE_ATTRIBUTES, r.dumps);
  }
}

// A modal dialog that, once its page is complete, focuses `focus` and sends itself `keys`.
class keyed_dialog : public test_dialog {
 public:
  keyed_dialog(const wchar_t* focus, std::vector<INPUT> keys)
      : test_dialog(kFrameless, nullptr, nullptr), focus_(focus), keys_(std::move(keys)) {}

 protected:
  static constexpr UINT kGo = WM_APP + 60;
  LRESULT OnDocumentComplete(UINT root_uid) override {
    const LRESULT result = test_dialog::OnDocumentComplete(root_uid);
    PostMessage(kGo);
    return result;
  }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message != kGo) return test_dialog::WindowProc(message, wparam, lparam);
    if (focus_) HTMLayoutSetFocusElement(GetElementById(focus_));
    SendInput(static_cast<UINT>(keys_.size()), keys_.data(), sizeof(INPUT));
    return 0;
  }

 private:
  const wchar_t* focus_;
  std::vector<INPUT> keys_;
};

TEST_F(dialog_keys_test, AModalDialogEndsWithTheCodeOfItsKey) {
  struct row {
    const char* what;
    const wchar_t* focus;
    std::vector<INPUT> keys;
    INT_PTR result;
  };
  const std::vector<row> rows = {
      {"Esc", nullptr, tap(VK_ESCAPE), IDCANCEL},
      {"Alt+F4", L"name", alt_f4(), IDCANCEL},
      {"Enter in the text field: the default button's ok", L"name", tap(VK_RETURN), IDOK},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    keyed_dialog modal(r.focus, r.keys);
    EXPECT_EQ(modal.ShowModalPage(L"IDR_HTM_DLG_MODAL"), r.result);
    EXPECT_EQ(modal.m_ShowState, 1);
    EXPECT_TRUE(modal.m_Modal);
  }
}

TEST_F(dialog_keys_test, TheModalShowOperationsTakeTheirPageHtmlAndParameters) {
  const std::string html = "<html><body id=body><input id=name><button id=ok default_button px_command=ok>OK</button>"
                           "</body></html>";
  keyed_dialog from_html(L"name", tap(VK_RETURN));
  from_html.m_DialogPageName = L"IDR_HTM_DLG_PLAIN";
  EXPECT_EQ(from_html.ShowModalHtml(reinterpret_cast<const BYTE*>(html.data()), static_cast<UINT>(html.size())),
            IDOK)
      << "the buffer's page, with its default button";
  EXPECT_TRUE(from_html.m_DialogPageName.empty());

  keyed_dialog with_params(nullptr, tap(VK_ESCAPE));
  EXPECT_EQ(with_params.ShowModalWithParams(L"IDR_HTM_DLG_MODAL", true, L"first", L"second", L"context"), IDCANCEL);
  EXPECT_TRUE(with_params.m_CollectValues);
  EXPECT_EQ(with_params.m_InitPageParam1, L"first");
  EXPECT_EQ(with_params.m_InitPageParam2, L"second");
  EXPECT_EQ(with_params.m_ContextId, L"context");

  keyed_dialog with_values(nullptr, tap(VK_ESCAPE));
  EXPECT_EQ(with_values.ShowModalWithValues(L"IDR_HTM_DLG_MODAL", {{L"key", L"value"}}), IDCANCEL);
  EXPECT_EQ(with_values.GetArg(L"key", L"IDR_HTM_DLG_MODAL"), L"value");
}

TEST_F(dialog_keys_test, LosingTheFocusAltF4AndAltDownClearTheAccessKeyHints) {
  app().AddBehaviour(std::make_unique<accesskeys>());
  auto* hints = dynamic_cast<accesskeys*>(app().FindBehaviour("accesskeys"));
  ASSERT_NE(hints, nullptr);
  struct row {
    const char* what;
    std::vector<INPUT> keys;
    bool kill_focus;
    bool closes;
  };
  const std::vector<row> rows = {
      {"Alt+Down", {key(VK_MENU), key(VK_DOWN), key(VK_DOWN, true), key(VK_MENU, true)}, false, false},
      {"Alt+F4", alt_f4(), false, true},
      {"the focus lost", {}, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(open(L"IDR_HTM_DLG_CAPTION", kFrameless), nullptr);
    dialog().refuse = true;
    hints->active = hints->visible = true;
    if (!r.keys.empty()) send(r.keys);
    if (r.kill_focus) {
      SetFocus(hwnd());
      SetFocus(nullptr);
      pump_messages();
    }
    EXPECT_FALSE(hints->active);
    EXPECT_FALSE(hints->visible);
    EXPECT_EQ(dialog().closes.size(), r.closes ? 1u : 0u);
  }
}

}  // namespace
