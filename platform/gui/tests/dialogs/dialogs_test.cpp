// Dialogs made from templates in memory and in RT_DIALOG resources, their window values, and the keyboard
// interface of IsDialogMessageW and DefDlgProcW over a dialog whose procedure makes its controls.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/gui/tests/dialogs/dialog_test_support.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "platform/windows.h"
#include "tests/support/gui_input.h"
#include "tests/support/gui_thread.h"

namespace {

using namespace plx::testing;

// Equality compares all four members, so an expected list also fixes which window got each message
// and in what order.
struct dialog_message {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const dialog_message&) const = default;
};

// Lets gtest print a failed comparison. The stream stays in hexadecimal for wparam and lparam too,
// and is set back to decimal at the end.
std::ostream& operator<<(std::ostream& out, const dialog_message& m) {
  return out << "{" << m.window << ", 0x" << std::hex << m.message << ", " << m.wparam << ", " << m.lparam << std::dec
             << "}";
}

// What the dialog procedures and the controls saw, and how the controls answer WM_GETDLGCODE.
struct dialog_record {
  std::vector<dialog_message> messages;
  // Read with operator[], so a control without an entry answers 0 and leaves its keys to the
  // dialog.
  std::map<int, LRESULT> codes;  // by control id
  std::vector<HWND> controls;
  HWND owner = nullptr;
  // Starts as TRUE, so the test passes only if the procedure ran and saw the owner disabled.
  BOOL owner_enabled_inside = TRUE;
};
// Global because the window procedures have no other way to reach the test's data. It has no lock,
// so the windows that write to it must belong to the test's own thread.
dialog_record g_record;

// Key releases are left out, which is why no expected list below mentions them.
bool recorded(UINT message) {
  return message == WM_INITDIALOG || message == WM_COMMAND || message == WM_KEYDOWN || message == WM_CHAR ||
         message == WM_SETFOCUS;
}

LRESULT CALLBACK control_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (recorded(message)) g_record.messages.push_back({window, message, wparam, lparam});
  if (message == WM_GETDLGCODE) return g_record.codes[GetDlgCtrlID(window)];
  return DefWindowProcW(window, message, wparam, lparam);
}

// Called for each control, so from the second call on the registration fails because the class
// exists; the result is ignored, as the name is valid either way. The name is a literal and
// outlives the local structure.
LPCWSTR control_class() {
  WNDCLASSW c{};
  c.lpfnWndProc = control_procedure;
  c.lpszClassName = L"Plx.Test.DialogControl";
  RegisterClassW(&c);
  return c.lpszClassName;
}

// Makes four controls: 10 and 12 tab stops, 11 none, 13 a disabled tab stop. WM_APP answers through
// DWLP_MSGRESULT.
INT_PTR CALLBACK keyboard_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Records WM_COMMAND but doesn't handle it or call EndDialog, so the dialog survives Esc and one
  // dialog serves all the keyboard rows.
  if (message == WM_INITDIALOG || message == WM_COMMAND) g_record.messages.push_back({dialog, message, wparam, lparam});
  switch (message) {
    case WM_INITDIALOG: {
      // Indexed like the ids: i = 2 gives control 12, at y = 40. The order of creation is the tab
      // order.
      const LONG styles[] = {WS_TABSTOP, 0, WS_TABSTOP, WS_TABSTOP | WS_DISABLED};
      for (int i = 0; i < 4; ++i) {
        g_record.controls.push_back(CreateWindowExW(0, control_class(), L"", WS_CHILD | WS_VISIBLE | styles[i], 0,
                                                    20 * i, 50, 20, dialog, reinterpret_cast<HMENU>(10 + i),
                                                    nullptr, nullptr));
      }
      // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab stop.
      return TRUE;
    }
    case WM_APP:
      // A dialog procedure's return value says only whether the message was handled; the sender's
      // answer is taken from this slot, so it must be set before TRUE is returned.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1234);
      return TRUE;
    default:
      return FALSE;
  }
}

// Ends the dialog with 77 from inside its loop, noting whether its owner was disabled meanwhile.
INT_PTR CALLBACK ending_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    g_record.messages.push_back({dialog, message, wparam, lparam});
    // Posted, so that it arrives through the modal loop; ending the dialog here would not show
    // that the loop runs.
    PostMessageW(dialog, WM_APP, 0, 0);
    return TRUE;
  }
  if (message == WM_APP) {
    // Must be read before EndDialog, which enables the owner again.
    g_record.owner_enabled_inside = IsWindowEnabled(g_record.owner);
    EndDialog(dialog, 77);
    return TRUE;
  }
  return FALSE;
}

class dialogs_test : public window_test {
 protected:
  void SetUp() override {
    window_test::SetUp();
    // Done for each test, so that no window handle or control code is left from the one before.
    g_record = dialog_record{};
  }
};

TEST_F(dialogs_test, TemplatesOfBothFormsMakeDialogsSizedInDialogUnits) {
  struct row {
    const char* what;
    bool extended;
    bool font;
    WORD items;
    WORD menu;
    DWORD error;  // 0: made
    // The size in pixels of the font's base unit; not used in the rows that expect an error.
    LONG base_x, base_y;
  };
  // A template that announces items or a menu is refused as a whole. The base units depend on the
  // font: 6 by 13 with the template's typeface, 8 by 16 with the system font.
  const row rows[] = {
      {"DLGTEMPLATE with a font", false, true, 0, 0, 0, 6, 13},
      {"DLGTEMPLATE in the system font", false, false, 0, 0, 0, 8, 16},
      {"DLGTEMPLATEEX with a font", true, true, 0, 0, 0, 6, 13},
      {"DLGTEMPLATEEX with items", true, true, 2, 0, ERROR_NOT_SUPPORTED, 0, 0},
      {"DLGTEMPLATE with items", false, true, 1, 0, ERROR_NOT_SUPPORTED, 0, 0},
      {"a template naming a menu", true, true, 0, 5, ERROR_NOT_SUPPORTED, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    template_fields f;
    f.extended = r.extended;
    f.font = r.font;
    f.items = r.items;
    f.menu = r.menu;
    f.title = L"Clef \U0001D11E";
    const template_bytes t(f);
    // Only the messages are cleared; the list of controls grows from row to row, which this test
    // doesn't read.
    g_record.messages.clear();
    SetLastError(0);
    const HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, keyboard_procedure, 0x5150);
    if (r.error) {
      EXPECT_EQ(dialog, nullptr);
      EXPECT_EQ(GetLastError(), r.error);
      // The modal call reports failure as -1, since 0 could also be a dialog's result.
      EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), nullptr, keyboard_procedure, 0), -1);
      EXPECT_EQ(GetLastError(), r.error);
      // Neither call reached the procedure: the template is refused before WM_INITDIALOG is sent.
      EXPECT_TRUE(g_record.messages.empty());
      continue;
    }
    ASSERT_NE(dialog, nullptr) << GetLastError();
    wchar_t text[64] = {};
    GetClassNameW(dialog, text, 64);
    EXPECT_STREQ(text, L"#32770");
    GetWindowTextW(dialog, text, 64);
    EXPECT_EQ(std::wstring(text), f.title);
    // WM_INITDIALOG came first, with the init parameter, before the template's controls existed.
    ASSERT_FALSE(g_record.messages.empty());
    EXPECT_EQ(g_record.messages[0], (dialog_message{dialog, WM_INITDIALOG, 0, 0x5150}));
    // The client area is the template's size in dialog units, at its position in them.
    RECT units{f.x, f.y, f.cx, f.cy};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    // Horizontal units are quarters of the base width and vertical ones eighths of its height,
    // rounded to nearest. With 6 by 13, 200 units give 1202 / 4 = 300 pixels and 100 units give
    // 1304 / 8 = 163, where plain division would give 162.
    EXPECT_EQ(units.right, (f.cx * r.base_x + 2) / 4);
    EXPECT_EQ(units.bottom, (f.cy * r.base_y + 4) / 8);
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(origin.x, units.left);
    EXPECT_EQ(origin.y, units.top);
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_FALSE(IsWindowVisible(dialog)) << "the template has no WS_VISIBLE";
    // The dialog's own values.
    EXPECT_EQ(SendMessageW(dialog, WM_APP, 0, 0), 1234);
    EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(keyboard_procedure));
    // Returns the previous value, 0 in a new dialog.
    EXPECT_EQ(SetWindowLongPtrW(dialog, DWLP_USER, 99), 0);
    EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_USER), 99);
    EXPECT_TRUE(DestroyWindow(dialog));
    // The handle no longer names a dialog, so there are no base units to map with.
    EXPECT_FALSE(MapDialogRect(dialog, &units));
  }
  // Width in the low word and height in the high one: the system font's units, as in the row
  // without a font.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
}

TEST_F(dialogs_test, DialogBoxParamReadsTheTemplateFromTheModulesResources) {
  template_fields f;
  f.style |= WS_VISIBLE;
  // Type 5 is RT_DIALOG. The name is stored in upper case and asked for as "SetupPage" below,
  // since resource names match without regard to case.
  plx::rc::resource dialog{plx::rc::resource_id::of(5), plx::rc::resource_id::of(u"SETUPPAGE"), 0x409, template_bytes(f).bytes()};
  write_file(machine().host_c("Program Files\\Test\\Ui.dll"), build_pe({dialog}, true).bytes);
  // Loaded as data: the module serves only as a source of resources.
  const HMODULE module = LoadLibraryExW(L"C:\\Program Files\\Test\\Ui.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const HWND owner = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  g_record.owner = owner;
  ASSERT_EQ(GetActiveWindow(), owner) << "made visible, it is active";

  EXPECT_EQ(DialogBoxParamW(module, L"SetupPage", owner, ending_procedure, 42), 77);
  // The procedure doesn't record its WM_APP, so one message means one WM_INITDIALOG.
  ASSERT_EQ(g_record.messages.size(), 1u);
  EXPECT_EQ(g_record.messages[0].message, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(g_record.messages[0].lparam, 42);
  EXPECT_FALSE(g_record.owner_enabled_inside) << "the owner is disabled while its dialog is open";
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_FALSE(IsWindow(g_record.messages[0].window)) << "the dialog is destroyed";

  SetLastError(0);
  EXPECT_EQ(DialogBoxParamW(module, L"NoSuchPage", owner, ending_procedure, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(CreateDialogParamW(module, L"NoSuchPage", owner, ending_procedure, 0), nullptr);
  // Modeless from the same resource: shown and active, as WS_VISIBLE asks.
  const HWND modeless = CreateDialogParamW(module, L"SETUPPAGE", owner, keyboard_procedure, 0);
  ASSERT_NE(modeless, nullptr);
  EXPECT_TRUE(IsWindowVisible(modeless));
  EXPECT_EQ(GetActiveWindow(), modeless);
  EXPECT_EQ(GetParent(modeless), owner);
  DestroyWindow(modeless);
  DestroyWindow(owner);
  FreeLibrary(module);
}

TEST_F(dialogs_test, TheKeyboardMovesTheFocusAndGivesCommandsUnlessTheControlTakesTheKey) {
  template_fields f;
  // Input goes to the foreground window, so the dialog must be shown for SendInput's keys to reach
  // it.
  f.style |= WS_VISIBLE;
  const template_bytes t(f);
  const HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, keyboard_procedure, 0);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(g_record.controls.size(), 4u);
  // Controls 10 and 12, the only two that Tab can stop at.
  const HWND a = g_record.controls[0], c = g_record.controls[2];
  // WM_SETFOCUS carries in wParam the window that loses the focus.
  const auto from = [](HWND w) { return reinterpret_cast<WPARAM>(w); };
  ASSERT_EQ(GetForegroundWindow(), dialog);
  EXPECT_EQ(GetFocus(), a) << "the first tab stop has the focus";

  // Shift is held around the whole Tab stroke: both pressed, then released in reverse order.
  const auto shift_tab = std::vector<INPUT>{key(VK_SHIFT), key(VK_TAB), key(VK_TAB, true), key(VK_SHIFT, true)};
  struct row {
    const char* what;
    LRESULT code_of_c;  // what control 12 answers to WM_GETDLGCODE
    HWND focus_before;
    std::vector<INPUT> keys;
    HWND focus_after;
    std::vector<dialog_message> messages;  // what the dialog and the controls saw
  };
  // From 10, Tab passes 11 and stops at 12; from 12 it passes the disabled 13 and wraps to 10;
  // backwards from 10 it wraps past 13 to 12. In the last three rows control 12 claims the key, so
  // it sees WM_KEYDOWN and WM_CHAR and the dialog gets no command.
  const row rows[] = {
      {"Tab skips the control without WS_TABSTOP", 0, a, {key(VK_TAB), key(VK_TAB, true)}, c,
       {{c, WM_SETFOCUS, from(a), 0}}},
      {"Tab wraps round past the disabled tab stop", 0, c, {key(VK_TAB), key(VK_TAB, true)}, a,
       {{a, WM_SETFOCUS, from(c), 0}}},
      {"Shift+Tab goes back, wrapping round (Shift itself reaches the control)", 0, a, shift_tab, c,
       {{a, WM_KEYDOWN, VK_SHIFT, 0}, {c, WM_SETFOCUS, from(a), 0}}},
      {"Enter without a default id gives IDOK", 0, a, {key(VK_RETURN), key(VK_RETURN, true)}, a,
       {{dialog, WM_COMMAND, IDOK, 0}}},
      {"Esc gives IDCANCEL", 0, c, {key(VK_ESCAPE), key(VK_ESCAPE, true)}, c, {{dialog, WM_COMMAND, IDCANCEL, 0}}},
      {"a control wanting Tab gets it", DLGC_WANTTAB, c, {key(VK_TAB), key(VK_TAB, true)}, c,
       {{c, WM_KEYDOWN, VK_TAB, 0}, {c, WM_CHAR, L'\t', 0}}},
      {"a control wanting every key gets Esc", DLGC_WANTALLKEYS, c, {key(VK_ESCAPE), key(VK_ESCAPE, true)}, c,
       {{c, WM_KEYDOWN, VK_ESCAPE, 0}, {c, WM_CHAR, 0x1B, 0}}},
      {"Enter reaches a control wanting every key", DLGC_WANTALLKEYS, c, {key(VK_RETURN), key(VK_RETURN, true)}, c,
       {{c, WM_KEYDOWN, VK_RETURN, 0}, {c, WM_CHAR, L'\r', 0}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    g_record.codes[12] = r.code_of_c;
    // With TRUE as lParam, wParam is the handle of the control to focus. The move itself sends
    // WM_SETFOCUS, so the queue is drained and the record cleared before the keys are sent.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(r.focus_before), TRUE);
    ASSERT_EQ(GetFocus(), r.focus_before);
    pump_dialog(dialog);
    g_record.messages.clear();
    std::vector<INPUT> keys = r.keys;
    ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    pump_dialog(dialog);
    EXPECT_EQ(GetFocus(), r.focus_after);
    std::vector<dialog_message> seen;
    for (dialog_message m : g_record.messages) {
      // Changes the loop's copy, not the record.
      if (m.message == WM_KEYDOWN || m.message == WM_CHAR) m.lparam = 0;  // the key's bits are the input tests'
      seen.push_back(m);
    }
    EXPECT_EQ(seen, r.messages);
  }

  // A default id set moves Enter's command to it, with the control as lParam.
  g_record.codes[12] = 0;
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), 0);
  EXPECT_TRUE(SendMessageW(dialog, DM_SETDEFID, 12, 0));
  // The id is in the low word and the flag in the high one, which tells a set id from the plain 0
  // above.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(12, DC_HASDEFID));
  g_record.messages.clear();
  std::vector<INPUT> enter{key(VK_RETURN), key(VK_RETURN, true)};
  ASSERT_EQ(SendInput(2, enter.data(), sizeof(INPUT)), 2u);
  pump_dialog(dialog);
  EXPECT_EQ(g_record.messages,
            (std::vector<dialog_message>{{dialog, WM_COMMAND, 12, reinterpret_cast<LPARAM>(c)}}));

  // Closing asks for IDCANCEL through the queue; the dialog stays until its procedure ends it.
  g_record.messages.clear();
  // Sent directly, so WM_CLOSE has been handled on return; the command it causes waits in the
  // queue for the pump.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(g_record.messages.empty()) << "posted, not sent";
  pump_dialog(dialog);
  EXPECT_EQ(g_record.messages, (std::vector<dialog_message>{{dialog, WM_COMMAND, IDCANCEL, 0}}));
  EXPECT_TRUE(IsWindow(dialog));

  // A message for another window is left to the caller.
  const HWND other = make_window(WS_POPUP);
  // Built by hand instead of retrieved. The FALSE below is what makes pump_dialog translate and
  // dispatch such a message itself.
  MSG msg{other, WM_USER, 0, 0, 0, {}};
  EXPECT_FALSE(IsDialogMessageW(dialog, &msg));
  DestroyWindow(other);
  DestroyWindow(dialog);
}

}  // namespace
