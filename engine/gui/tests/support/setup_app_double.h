// A stand-in for the setup application, for test programs that run the host's real GUI thread without the
// setup GUI library: a framework application registered under the class name the host asks for, whose main
// window is a plain window that answers the setup window's private messages with scripted answers and records
// what it was asked. A switch makes its InitInstance fail, as an application that cannot make its window.
//
// Include it in exactly one source file of a test program: it defines the runtime class.
//
// Thread safety: the switch and the answers are set by the test before the GUI starts; the records are read
// under their lock, after the host's call has returned.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "platform/mfc/afxwin.h"
#include "platform/windows.h"

namespace plx::gui_testing {

// What the test scripts and reads; process-wide, reset by the fixture.
struct setup_app_script {
  std::atomic<bool> fail_init{false};
  // Boxes and consent prompts shown as the machine's boxes (their scripted answers), else answered below.
  std::atomic<bool> system_boxes{false};
  std::atomic<LRESULT> close_answer{plx::mervik::kCloseRefused};
  // The answer of the uninstall progress page (8), which the engine thread waits for later; given once the
  // page has been shown.
  std::atomic<std::int32_t> uninstall_answer{plx::mervik::kGuiNext};
  std::atomic<std::int32_t> box_answer{plx::mervik::kGuiOther};
  std::atomic<std::int32_t> consent_answer{plx::mervik::kGuiYes};
  std::atomic<HANDLE> answered{nullptr};  // the window's page-answer event while it exists
  std::mutex lock;
  std::vector<std::wstring> requests;  // "box <caption>|<text>|<style>", "consent <caption>|<text>|<countdown>", ...

  void record(std::wstring request) {
    std::lock_guard guard(lock);
    requests.push_back(std::move(request));
  }
  std::vector<std::wstring> taken() {
    std::lock_guard guard(lock);
    return std::exchange(requests, {});
  }
  void reset() {
    fail_init = false;
    system_boxes = false;
    close_answer = plx::mervik::kCloseRefused;
    uninstall_answer = plx::mervik::kGuiNext;
    box_answer = plx::mervik::kGuiOther;
    consent_answer = plx::mervik::kGuiYes;
    taken();
  }
};

inline setup_app_script& script() {
  static setup_app_script instance;
  return instance;
}

// The plain main window and its view for the engine side.
class plain_setup_window final : public plx::mervik::ISetupWindowState {
 public:
  bool create() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &plain_setup_window::procedure;
    window_class.lpszClassName = L"PlainSetupWindow";
    RegisterClassW(&window_class);  // already registered on this machine: fine
    thread_ = GetCurrentThreadId();
    answered_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    script().answered = answered_;
    window_ = CreateWindowExW(0, L"PlainSetupWindow", L"Setup", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, this);
    return window_ != nullptr;
  }
  void destroy() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    if (answered_) CloseHandle(answered_);
    answered_ = nullptr;
  }

  HWND WindowHandle() const override { return window_; }
  DWORD GuiThreadId() const override { return thread_; }
  PageView ViewPage(std::int32_t page) const override {
    // The setup window's table: the progress pages never wait, uninstall progress is waited for later.
    PageView view;
    if (page == plx::mervik::kPageProgress) view.wait_mode = plx::mervik::kWaitNever;
    if (page == plx::mervik::kPageUninstallProgress) view.wait_mode = plx::mervik::kWaitLater;
    return view;
  }
  HANDLE PageAnswerEvent() const override { return answered_; }
  std::int32_t PageAnswer() const override { return script().uninstall_answer; }
  HWND ModalDialog() const override { return nullptr; }
  // As the setup window does: both texts in the setup language, nothing shown when one has none.
  std::int32_t ShowMessageBoxById(HWND owner, UINT text_id, UINT caption_id, UINT style, UINT, UINT) override {
    std::wstring text;
    std::wstring caption;
    if (!plx::mervik::LoadLocalizedString(text_id, text, 0, true) ||
        !plx::mervik::LoadLocalizedString(caption_id, caption, 0, true)) {
      return plx::mervik::kGuiNoAnswer;
    }
    script().record(L"box " + caption + L"|" + text + L"|" + std::to_wstring(style));
    if (script().system_boxes) {
      return plx::mervik::GuiAnswerOfButton(MessageBoxW(owner, text.c_str(), caption.c_str(), style));
    }
    return script().box_answer;
  }

 private:
  static LRESULT WINAPI procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    using namespace plx::mervik;
    switch (message) {
      case kSetupMessageBox: {
        const auto* request = reinterpret_cast<const SetupMessageBoxRequest*>(lparam);
        script().record(L"box " + std::wstring(request->caption) + L"|" + request->text + L"|" +
                        std::to_wstring(request->style));
        if (script().system_boxes) {
          return MakeHeapAnswer(
              GuiAnswerOfButton(MessageBoxW(window, request->text, request->caption, request->style)));
        }
        return MakeHeapAnswer(script().box_answer);
      }
      case kSetupConsent: {
        const auto* request = reinterpret_cast<const SetupConsentRequest*>(lparam);
        script().record(L"consent " + std::wstring(request->caption) + L"|" + request->text + L"|" +
                        std::to_wstring(request->countdown));
        if (script().system_boxes) {
          return MakeHeapAnswer(GuiAnswerOfButton(MessageBoxW(window, request->text, request->caption, MB_YESNO)));
        }
        return MakeHeapAnswer(script().consent_answer);
      }
      case kSetupShowPage:
        script().record(L"page " + std::to_wstring(wparam));
        // The uninstall progress page answers once it is over: after this message, on the GUI thread.
        if (wparam == kPageUninstallProgress) PostMessageW(window, kAnswerLater, 0, 0);
        return 1;
      case kAnswerLater:
        SetEvent(script().answered);
        return 0;
      case kSetupCloseRequest:
        return script().close_answer;
      case kSetupClose:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  static constexpr UINT kAnswerLater = WM_APP + 0x3F10;

  HWND window_ = nullptr;
  DWORD thread_ = 0;
  HANDLE answered_ = nullptr;
};

}  // namespace plx::gui_testing

// The name is the one the host looks up, so it is declared outside any namespace as the real one is.
class SetupApp : public CWinApp, public plx::mervik::ISetupGuiApplication {
  DECLARE_DYNCREATE(SetupApp)

 public:
  SetupApp() {
    m_bAutoDelete = FALSE;
    start_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ready_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~SetupApp() override {
    CloseHandle(start_);
    CloseHandle(ready_);
  }

  BOOL InitInstance() override {
    WaitForSingleObject(start_, INFINITE);
    if (plx::gui_testing::script().fail_init || !window_.create()) return FALSE;
    m_pMainWnd = nullptr;
    running_ = true;
    SetEvent(ready_);
    return TRUE;
  }
  int ExitInstance() override {
    running_ = false;
    window_.destroy();
    return CWinApp::ExitInstance();
  }

  HANDLE StartEvent() const override { return start_; }
  HANDLE ReadyEvent() const override { return ready_; }
  plx::mervik::ISetupWindowState* SetupWindow() override { return running_ ? &window_ : nullptr; }

 private:
  HANDLE start_ = nullptr;
  HANDLE ready_ = nullptr;
  std::atomic<bool> running_{false};
  plx::gui_testing::plain_setup_window window_;
};

IMPLEMENT_DYNCREATE(SetupApp, CWinApp)
