// The page-command and hosted-window tests' fixture: a fresh machine with "HTMLayout.dll" and the test pages
// module loaded as the resource modules, the test's thread as the GUI thread, a `commands_app` as the
// module's application object (its start-up is not run), a visible framework window embedding a window core
// (`command_window`, 400 x 300) and a step runner window that runs each posted sequence step as the setup's
// main window does.
//
// Thread safety: the test's thread only; the windows are its own and `pump` runs its messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/windows.h"
#include "tests/support/gui_thread.h"
#include "tests/support/html_view.h"
#include "tests/support/machine_fixture.h"
#include "ui/app/px_app.h"
#include "ui/behaviors/element_command.h"
#include "ui/commands/pxhtm_command.h"
#include "ui/tests/support/ui_test_module.h"
#include "ui/window/pxhtm_base.h"

namespace plx::ui_testing {

// What a target received of a command.
struct received_command {
  std::vector<std::wstring> parts;
  HELEMENT element;
  HWND window;
  PxHtm_Base* core;
};

inline received_command received_of(const PxHtm_Command& command) {
  return {command.parts, command.element, command.window, command.core};
}

// The application object: it records the app, frame and vps commands and answers them with `answer`.
class commands_app : public PxApp {
 public:
  bool OnPxCommand(PxHtm_Command* command) override {
    commands.push_back(received_of(*command));
    return answer;
  }
  bool OnVpsCommand(PxHtm_Command* command) override {
    vps.push_back(received_of(*command));
    return answer;
  }
  // The names (second parts) of the app and frame commands received so far.
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> out;
    for (const received_command& c : commands) out.push_back(c.parts.size() > 1 ? c.parts[1] : L"");
    return out;
  }

  std::vector<received_command> commands;
  std::vector<received_command> vps;
  bool answer = true;
};

// A framework window that shows a page through its embedded core; it records the commands offered to the
// core's OnCommand (taking them while `takes_commands` is set), and the element command records (answered
// with `element_command_answer`) and WM_ENABLE messages its child windows send it.
class command_window : public CWnd, public PxHtm_Base {
 public:
  bool Create(HWND parent = nullptr) {
    const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
    return CreateEx(0, nullptr, L"command window", style, 0, 0, 400, 300, parent, nullptr) != FALSE;
  }
  HWND GetHwnd() override { return m_hWnd; }
  bool OnCommand(PxHtm_Command& command) override {
    offered.push_back(command.text);
    return takes_commands;
  }

  std::vector<std::wstring> offered;
  bool takes_commands = false;
  std::vector<std::wstring> element_commands;  // "<wParam> <command text>"
  LRESULT element_command_answer = 5;
  std::vector<WPARAM> enables;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_PX_ELEMENT_COMMAND) {
      const auto* record = reinterpret_cast<const PxElementCommandRecord*>(lparam);
      element_commands.push_back(std::to_wstring(wparam) + L" " + record->command);
      return element_command_answer;
    }
    if (message == WM_ENABLE) enables.push_back(wparam);
    BOOL handled = FALSE;
    const LRESULT result = HTMLayoutProcND(m_hWnd, message, wparam, lparam, &handled);
    return handled ? result : CWnd::WindowProc(message, wparam, lparam);
  }
};

class command_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_ui_modules(machine());
    pages_ = std::make_unique<test_pages_loaded>();
    app_ = std::make_unique<commands_app>();
    window_ = std::make_unique<command_window>();
    ASSERT_TRUE(window_->Create());
    WNDCLASSEXW runner_class{};
    runner_class.cbSize = sizeof runner_class;
    runner_class.lpfnWndProc = &command_test::run_step;
    runner_class.lpszClassName = L"PxCommandStepRunner";
    RegisterClassExW(&runner_class);  // already there from an earlier test of the process: fine
    runner_ = CreateWindowExW(0, L"PxCommandStepRunner", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(runner_, nullptr);
    app_->target_window = runner_;
    step_windows().clear();
  }
  void TearDown() override {
    if (runner_ && IsWindow(runner_)) DestroyWindow(runner_);
    if (window_ && window_->GetSafeHwnd()) window_->DestroyWindow();
    window_.reset();
    app_.reset();
    pages_.reset();
    machine_test::TearDown();
  }

  // Shows `page` of the test module in the window and lays it out (which makes its hosted controls).
  DWORD attach(LPCWSTR page) {
    const DWORD error = window_->Attach(page, nullptr, false, nullptr);
    HTMLayoutUpdateWindow(window_->GetHwnd());
    return error;
  }
  HELEMENT root() { return plx::testing::root_of(window_->GetHwnd()); }
  // A visible top-level window of a plain class (no core, no framework object): WM_CLOSE destroys it.
  static HWND plain_window(DWORD style = WS_POPUP | WS_VISIBLE) {
    WNDCLASSEXW plain{};
    plain.cbSize = sizeof plain;
    plain.lpfnWndProc = &DefWindowProcW;
    plain.lpszClassName = L"PxCommandPlainWindow";
    RegisterClassExW(&plain);
    return CreateWindowExW(0, L"PxCommandPlainWindow", L"", style, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
  }
  HELEMENT element(const wchar_t* id) { return plx::testing::by_id(root(), id); }
  // Runs the thread's messages until none waits (posted sequence steps among them).
  static void pump() { plx::testing::pump_messages(); }

  command_window& window() { return *window_; }
  commands_app& app() { return *app_; }
  HWND runner() const { return runner_; }
  // The window argument of every sequence step the runner ran, in order.
  static std::vector<HWND>& step_windows() {
    static std::vector<HWND> windows;
    return windows;
  }

 private:
  static LRESULT CALLBACK run_step(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_PX_SEQUENCE_STEP) return DefWindowProcW(window, message, wparam, lparam);
    if (PxHtm_Command* step = PxApp::Current()->NextStep(static_cast<int>(lparam))) {
      step_windows().push_back(reinterpret_cast<HWND>(wparam));
      step->Execute(reinterpret_cast<HWND>(wparam));
    }
    return 0;
  }

  std::unique_ptr<test_pages_loaded> pages_;
  std::unique_ptr<commands_app> app_;
  std::unique_ptr<command_window> window_;
  HWND runner_ = nullptr;
};

}  // namespace plx::ui_testing
