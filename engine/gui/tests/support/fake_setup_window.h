// A stand-in for the setup window and its application, for the bridge's tests: a plain window on a GUI thread
// of its own whose procedure answers the private messages as the setup window does (a page table with wait
// modes, the current page, heap answers for the log viewer, message boxes and consent prompts) and records
// what reached it. The test drives the page answer (Answer) and scripts the other answers; Publish makes it
// the running GUI of gui_globals.
//
// Threading: the window lives on its own GUI thread; the records and scripted answers are guarded by a lock,
// so the test reads them from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_messages.h"
#include "platform/windows.h"
#include "tests/support/gui_thread.h"

namespace plx::mervik::testing {

class FakeSetupWindow : public ISetupWindowState, public ISetupGuiApplication {
 public:
  struct MessageBoxRecord {
    HWND owner = nullptr;
    std::wstring text;
    std::optional<std::wstring> second_text;  // none when the request had null
    std::wstring caption;
    UINT style = 0;
    UINT reserved = 0;
  };
  struct ConsentRecord {
    std::wstring text;
    std::wstring caption;
    UINT countdown = 0;
  };
  struct ByIdRecord {
    HWND owner = nullptr;
    UINT text_id = 0, caption_id = 0, style = 0, reserved = 0, second_text_id = 0;
    bool operator==(const ByIdRecord&) const = default;
  };

  // The pages 1 to 13 with their wait modes (6: never, 8: later, the rest: for the answer).
  FakeSetupWindow() {
    for (std::int32_t page = kPageIntro; page <= kPageToolbarOffer; ++page) table_[page] = kWaitForAnswer;
    table_[kPageProgress] = kWaitNever;
    table_[kPageUninstallProgress] = kWaitLater;
    answer_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    page_sent_ = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
    gui_.run([this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &FakeSetupWindow::Procedure;
      wc.lpszClassName = L"Plx.Test.FakeSetupWindow";
      RegisterClassExW(&wc);
      window_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    });
  }
  ~FakeSetupWindow() {
    Unpublish();
    gui_.run([this] { DestroyWindow(window_); });
    gui_.stop();
    CloseHandle(answer_event_);
    CloseHandle(page_sent_);
  }
  FakeSetupWindow(const FakeSetupWindow&) = delete;
  FakeSetupWindow& operator=(const FakeSetupWindow&) = delete;

  // The running GUI: this application, with this window or (has_window false) none yet.
  void Publish(bool has_window = true) {
    has_window_ = has_window;
    PublishGuiApplication(nullptr, this);
  }
  void Unpublish() { PublishGuiApplication(nullptr, nullptr); }

  plx::testing::gui_thread& gui() { return gui_; }

  // The page behaviour's answer: written, then the event set.
  void Answer(std::int32_t answer) {
    {
      std::lock_guard guard(lock_);
      page_answer_ = answer;
    }
    SetEvent(answer_event_);
  }
  // Blocks until the window has handled one more show-page message; false when `unless` (the sender's
  // thread) is signalled first, so a sender that never sends cannot hang the test.
  bool WaitForPageSent(HANDLE unless) {
    const HANDLE handles[] = {page_sent_, unless};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  }

  void SetCurrentPage(std::int32_t page) {
    std::lock_guard guard(lock_);
    current_page_ = page;
  }
  void SetShowPageHandled(bool handled) {
    std::lock_guard guard(lock_);
    show_page_handled_ = handled;
  }
  // Null: the handler answers without a heap integer.
  void SetDialogAnswer(std::optional<std::int32_t> answer) {
    std::lock_guard guard(lock_);
    dialog_answer_ = answer;
  }
  void SetByIdAnswer(std::int32_t answer) {
    std::lock_guard guard(lock_);
    by_id_answer_ = answer;
  }

  std::int32_t CurrentPage() const {
    std::lock_guard guard(lock_);
    return current_page_;
  }
  std::vector<std::int32_t> PagesSent() const {
    std::lock_guard guard(lock_);
    return pages_sent_;
  }
  std::vector<MessageBoxRecord> MessageBoxes() const {
    std::lock_guard guard(lock_);
    return message_boxes_;
  }
  std::vector<ConsentRecord> Consents() const {
    std::lock_guard guard(lock_);
    return consents_;
  }
  std::vector<ByIdRecord> ByIdCalls() const {
    std::lock_guard guard(lock_);
    return by_id_calls_;
  }
  int LogViewers() const {
    std::lock_guard guard(lock_);
    return log_viewers_;
  }
  // Messages that came with a wrong field count or without a record.
  int Refused() const {
    std::lock_guard guard(lock_);
    return refused_;
  }

  // ISetupWindowState
  HWND WindowHandle() const override { return window_; }
  DWORD GuiThreadId() const override { return gui_.id(); }
  PageView ViewPage(std::int32_t page) const override {
    std::lock_guard guard(lock_);
    PageView view;
    view.current_page = current_page_;
    if (const auto found = table_.find(page); found != table_.end()) view.wait_mode = found->second;
    return view;
  }
  HANDLE PageAnswerEvent() const override { return answer_event_; }
  std::int32_t PageAnswer() const override {
    std::lock_guard guard(lock_);
    return page_answer_;
  }
  HWND ModalDialog() const override { return nullptr; }
  std::int32_t ShowMessageBoxById(HWND owner, UINT text_id, UINT caption_id, UINT style, UINT reserved,
                                  UINT second_text_id) override {
    std::lock_guard guard(lock_);
    by_id_calls_.push_back({owner, text_id, caption_id, style, reserved, second_text_id});
    return by_id_answer_;
  }

  // ISetupGuiApplication
  HANDLE StartEvent() const override { return nullptr; }
  HANDLE ReadyEvent() const override { return nullptr; }
  ISetupWindowState* SetupWindow() override { return has_window_ ? this : nullptr; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<FakeSetupWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case kSetupShowPage: return self->OnShowPage(static_cast<std::int32_t>(wparam));
      case kSetupLogViewer: {
        std::lock_guard guard(self->lock_);
        ++self->log_viewers_;
        return self->DialogResult();
      }
      case kSetupMessageBox: return self->OnMessageBox(wparam, reinterpret_cast<const SetupMessageBoxRequest*>(lparam));
      case kSetupConsent: return self->OnConsent(wparam, reinterpret_cast<const SetupConsentRequest*>(lparam));
      default: return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  LRESULT OnShowPage(std::int32_t page) {
    LRESULT handled = 0;
    {
      std::lock_guard guard(lock_);
      pages_sent_.push_back(page);
      if (show_page_handled_) {
        current_page_ = page;
        handled = 1;
      }
    }
    ReleaseSemaphore(page_sent_, 1, nullptr);
    return handled;
  }
  LRESULT OnMessageBox(WPARAM fields, const SetupMessageBoxRequest* request) {
    std::lock_guard guard(lock_);
    if (fields != kMessageBoxFields || !request) {
      ++refused_;
      return 0;
    }
    MessageBoxRecord record{request->owner, Text(request->text), std::nullopt, Text(request->caption),
                            request->style, request->reserved};
    if (request->second_text) record.second_text = request->second_text;
    message_boxes_.push_back(std::move(record));
    return DialogResult();
  }
  LRESULT OnConsent(WPARAM fields, const SetupConsentRequest* request) {
    std::lock_guard guard(lock_);
    if (fields != kConsentFields || !request) {
      ++refused_;
      return 0;
    }
    consents_.push_back({Text(request->text), Text(request->caption), request->countdown});
    return DialogResult();
  }
  // Under lock_.
  LRESULT DialogResult() const { return dialog_answer_ ? MakeHeapAnswer(*dialog_answer_) : 0; }
  static std::wstring Text(const wchar_t* text) { return text ? text : L"(null)"; }

  plx::testing::gui_thread gui_;
  HWND window_ = nullptr;
  HANDLE answer_event_ = nullptr;
  HANDLE page_sent_ = nullptr;
  std::atomic<bool> has_window_{true};

  mutable std::mutex lock_;
  std::map<std::int32_t, std::int32_t> table_;
  std::int32_t current_page_ = kPageNone;
  std::int32_t page_answer_ = kGuiNoAnswer;
  bool show_page_handled_ = true;
  std::optional<std::int32_t> dialog_answer_;
  std::int32_t by_id_answer_ = kGuiNoAnswer;
  std::vector<std::int32_t> pages_sent_;
  std::vector<MessageBoxRecord> message_boxes_;
  std::vector<ConsentRecord> consents_;
  std::vector<ByIdRecord> by_id_calls_;
  int log_viewers_ = 0;
  int refused_ = 0;
};

}  // namespace plx::mervik::testing
