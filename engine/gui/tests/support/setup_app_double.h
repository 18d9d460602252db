// A stand-in for the setup application, for test programs that run the host's real GUI thread without the
// setup GUI library: a framework application registered under the class name the host asks for, whose main
// window is a plain window that answers the setup window's private messages with scripted answers and records
// what it was asked. It keeps the current page as the setup window does, and answers each page that waits
// from a script of pages and answers in order. A switch makes its InitInstance fail, as an application that
// cannot make its window.
//
// Include it in exactly one source file of a test program: it defines the runtime class.
//
// Thread safety: the switch and the answers are set by the test before the GUI starts; the records and the
// page script are kept under their lock (the script's steps run on the GUI thread), and read after the
// host's call has returned.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "platform/mfc/afxwin.h"
#include "platform/windows.h"

namespace plx::gui_testing {

// One answer of the page script: the page expected next, its answer, and what the page does before it
// answers (on the GUI thread; may be empty), as a page behaviour writes the setup data.
struct page_step {
  page_step() = default;
  page_step(std::int32_t page_shown, std::int32_t page_answer, std::function<void()> action = {})
      : page(page_shown), answer(page_answer), before(std::move(action)) {}

  std::int32_t page = 0;
  std::int32_t answer = plx::mervik::kGuiNext;
  std::function<void()> before;
};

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
  // False: the uninstall progress page answers only when answer_uninstall_progress is called.
  std::atomic<bool> uninstall_answers_at_once{true};
  std::atomic<HANDLE> answered{nullptr};  // the window's page-answer event while it exists
  std::atomic<HWND> window{nullptr};
  std::atomic<std::int32_t> current_page{plx::mervik::kPageNone};
  std::atomic<std::int32_t> page_answer{plx::mervik::kGuiNoAnswer};
  std::mutex lock;
  // "box <caption>|<text>|<style>[|<second text>]", "consent <caption>|<text>|<countdown>", "page <n>", and what the tests'
  // other doubles record in the same order.
  std::vector<std::wstring> requests;
  std::deque<page_step> pages;

  // The answers of the pages that wait, in order. A page shown out of turn, or after the last step, records
  // "unscripted page <n>" and answers cancel, so that a walk gone astray ends.
  void answer_pages(std::vector<page_step> steps) {
    std::lock_guard guard(lock);
    pages.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
  }
  // The steps not taken yet.
  std::size_t pages_left() {
    std::lock_guard guard(lock);
    return pages.size();
  }
  // Gives the uninstall progress page's answer now (from the test's or the engine's thread), when it does
  // not answer at once.
  void answer_uninstall_progress();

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
    uninstall_answers_at_once = true;
    current_page = plx::mervik::kPageNone;
    page_answer = plx::mervik::kGuiNoAnswer;
    answer_pages({});
    taken();
  }
  // The next step's answer for `page` (its `before` run first), or cancel for a page out of turn.
  std::int32_t take_answer(std::int32_t page) {
    page_step step;
    {
      std::lock_guard guard(lock);
      if (pages.empty() || pages.front().page != page) {
        requests.push_back(L"unscripted page " + std::to_wstring(page));
        return plx::mervik::kGuiCancel;
      }
      step = std::move(pages.front());
      pages.pop_front();
    }
    if (step.before) step.before();
    return step.answer;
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
    script().window = window_;
    return window_ != nullptr;
  }
  void destroy() {
    script().window = nullptr;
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
    view.current_page = script().current_page;
    if (page == plx::mervik::kPageProgress) view.wait_mode = plx::mervik::kWaitNever;
    if (page == plx::mervik::kPageUninstallProgress) view.wait_mode = plx::mervik::kWaitLater;
    return view;
  }
  HANDLE PageAnswerEvent() const override { return answered_; }
  std::int32_t PageAnswer() const override { return script().page_answer; }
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
        // A second text, where given, follows the style.
        const std::wstring second =
            request->second_text && *request->second_text ? L"|" + std::wstring(request->second_text) : L"";
        script().record(L"box " + std::wstring(request->caption) + L"|" + request->text + L"|" +
                        std::to_wstring(request->style) + second);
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
      case kSetupShowPage: {
        const auto page = static_cast<std::int32_t>(wparam);
        script().record(L"page " + std::to_wstring(page));
        script().current_page = page;
        if (page == kPageUninstallProgress) {
          // The uninstall progress page answers once it is over: after this message, on the GUI thread.
          if (script().uninstall_answers_at_once) PostMessageW(window, kAnswerLater, 0, 0);
        } else if (page != kPageProgress && page != kPageNone) {
          // The engine thread waits on the event once this message has returned.
          script().page_answer = script().take_answer(page);
          SetEvent(script().answered);
        }
        return 1;
      }
      case kAnswerLater:
        script().page_answer = script().uninstall_answer.load();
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

  friend struct setup_app_script;
  static constexpr UINT kAnswerLater = WM_APP + 0x3F10;

  HWND window_ = nullptr;
  DWORD thread_ = 0;
  HANDLE answered_ = nullptr;
};

inline void setup_app_script::answer_uninstall_progress() {
  SendMessageW(window, plain_setup_window::kAnswerLater, 0, 0);
}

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
