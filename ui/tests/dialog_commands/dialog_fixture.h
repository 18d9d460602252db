// The dialog command tests' fixture: a fresh machine with the engine and the test pages module installed and
// loaded (the pages module also gives the framework its dialog template), an application object that keeps
// settings and may offer a configuration provider, and a modal HTML dialog shown on a thread of its own.
// The test talks to the dialog as a person does (clicks and keys through the machine's input) and looks at
// it through calls the dialog runs on its own thread while its modal loop runs.
//
// Thread safety: the test's main thread; the dialog and its page belong to the dialog's thread, so every look
// at them goes through `on_dialog`. The application's store is shared under its lock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/windows.h"
#include "tests/support/gui_input.h"
#include "tests/support/html_view.h"
#include "tests/support/machine_fixture.h"
#include "ui/behaviors/element_command.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/tests/support/core_fixture.h"
#include "ui/tests/support/ui_test_module.h"
#include "ui/window/attributes/element_queries.h"

namespace plx::ui_testing {

// A wait this long (machine time at the default scale) means the dialog is stuck.
inline constexpr DWORD k_dialog_bound_ms = 120000;

// The dialog tests' application: a store of settings by key (what SaveSetting got, LoadSetting gives back
// when the size matches), a count of OnBindingsSaved and an optional configuration provider.
class settings_app : public recording_app {
 public:
  int SaveSetting(LPCWSTR key, const void* buffer, DWORD size) override {
    std::lock_guard<std::mutex> guard(lock_);
    const auto* bytes = static_cast<const BYTE*>(buffer);
    store_[key].assign(bytes, bytes + size);
    return 0;
  }
  int LoadSetting(LPCWSTR key, void* buffer, DWORD size) override {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = store_.find(key);
    if (found == store_.end() || found->second.size() != size) return -1;
    std::memcpy(buffer, found->second.data(), size);
    return 0;
  }
  void OnBindingsSaved() override { ++bindings_saved; }
  ConfigProvider* GetConfigProvider() override { return provider; }

  std::optional<std::vector<BYTE>> setting(const std::wstring& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = store_.find(key);
    if (found == store_.end()) return std::nullopt;
    return found->second;
  }
  void put_setting(const std::wstring& key, const void* buffer, DWORD size) { SaveSetting(key.c_str(), buffer, size); }

  std::atomic<int> bindings_saved{0};
  ConfigProvider* provider = nullptr;

 private:
  mutable std::mutex lock_;
  std::map<std::wstring, std::vector<BYTE>> store_;
};

// A dialog that runs the calls sent to it (k_run, lParam a std::function) on its thread, tells when its
// window exists and counts the completions of its main document.
class test_dialog : public PxHtm_Dialog {
 public:
  static constexpr UINT k_run = WM_APP + 0x3E00;
  using PxHtm_Dialog::PxHtm_Dialog;
  BOOL OnInitDialog() override {
    const BOOL result = PxHtm_Dialog::OnInitDialog();
    if (on_open) on_open(m_hWnd);
    return result;
  }
  LRESULT OnDocumentComplete(UINT root_uid) override {
    const LRESULT result = PxHtm_Dialog::OnDocumentComplete(root_uid);
    if (root_uid == plx::testing::uid_of(GetElementById("0"))) ++completions;
    return result;
  }
  std::function<void(HWND)> on_open;
  std::atomic<int> completions{0};

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == k_run) {
      (*reinterpret_cast<const std::function<void()>*>(lparam))();
      return 0;
    }
    return PxHtm_Dialog::WindowProc(message, wparam, lparam);
  }
};

// How a test shows its dialog (on the dialog's thread); ShowModalPage of the page by default.
using show_call = std::function<INT_PTR(test_dialog&)>;

// A machine test with the modules, the application and at most one modal dialog at a time.
class dialog_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_ui_modules(machine());
    pages_ = std::make_unique<test_pages_loaded>();
    saved_resources_ = AfxGetResourceHandle();
    AfxSetResourceHandle(BaseResourceModule().Get());
    app_ = std::make_unique<settings_app>();
  }
  void TearDown() override {
    close_dialog();
    app_.reset();
    AfxSetResourceHandle(saved_resources_);
    pages_.reset();
    machine_test::TearDown();
  }

  // Shows `page` in a dialog of `flags` on a new thread and waits until its page is complete and the dialog
  // is the foreground window; false when it is not.
  bool open(const std::wstring& page, UINT flags = 0x01, show_call show = {}) {
    close_dialog();
    run_ = std::make_unique<modal_run>();
    run_->page = page;
    run_->flags = flags;
    run_->show = show ? std::move(show) : [page](test_dialog& d) { return d.ShowModalPage(page); };
    run_->opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run_->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run_->release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run_->thread = CreateThread(nullptr, 0, &dialog_test::dialog_thread, run_.get(), 0, &run_->thread_id);
    if (!run_->thread) return false;
    const HANDLE waits[] = {run_->opened, run_->ended};
    if (WaitForMultipleObjects(2, waits, FALSE, k_dialog_bound_ms) != WAIT_OBJECT_0) return false;
    return wait_until([this] { return dialog().completions > 0 && GetForegroundWindow() == hwnd(); });
  }

  // Runs `call` on the dialog's thread (inside its modal loop) and waits for it.
  void on_dialog(const std::function<void()>& call) {
    ASSERT_TRUE(run_ && IsWindow(run_->window));
    SendMessageW(run_->window, test_dialog::k_run, 0, reinterpret_cast<LPARAM>(&call));
  }

  // Asks `condition` on the dialog's thread until it holds; false when it still does not after the bound.
  bool wait_until(const std::function<bool()>& condition) {
    const ULONGLONG deadline = GetTickCount64() + k_dialog_bound_ms;
    for (;;) {
      bool holds = false;
      if (!run_ || !IsWindow(run_->window)) return false;
      on_dialog([&] { holds = condition(); });
      if (holds) return true;
      if (GetTickCount64() >= deadline) return false;
      Sleep(5);
    }
  }

  // The dialog's result once it ended (its thread then waits, the object kept for the test to read), or
  // nothing when it is still open after the bound.
  std::optional<INT_PTR> wait_end() {
    if (!run_ || WaitForSingleObject(run_->ended, k_dialog_bound_ms) != WAIT_OBJECT_0) return std::nullopt;
    return run_->result;
  }
  bool ended() const { return run_ && WaitForSingleObject(run_->ended, 0) == WAIT_OBJECT_0; }

  // A person's click at the middle of the element `selector` names in the dialog's page (or in the window
  // `in`, a window of the dialog's thread); false when it has no box.
  bool click(const std::wstring& selector, HWND in = nullptr) {
    bool sent = false;
    on_dialog([&] {
      const HWND window = in ? in : hwnd();
      HELEMENT e = find_in(window, selector.c_str());
      sent = e && plx::testing::click_element(window, e, next_input_time()) == 2;
    });
    return sent;
  }

  // The element command message of a behaviour asking the dialog to run `command` for the element
  // `selector` names (the road of commands whose element cannot be clicked).
  LRESULT send_element_command(const std::wstring& selector, const std::wstring& command) {
    LRESULT answer = 0;
    on_dialog([&] {
      PxElementCommandRecord record;
      record.window = hwnd();
      record.code = PX_ELEMENT_COMMAND_CODE;
      command.copy(record.command, PxElementCommandRecord::kTextUnits - 1);
      record.element = element(selector.c_str());
      answer = SendMessageW(hwnd(), WM_PX_ELEMENT_COMMAND, record.code, reinterpret_cast<LPARAM>(&record));
    });
    return answer;
  }

  test_dialog& dialog() { return *run_->dialog; }
  HWND hwnd() const { return run_ ? run_->window : nullptr; }
  settings_app& app() { return *app_; }

  // The first element `selector` names in the dialog's page or the pages of its frames; on the dialog's
  // thread only (the page holds the element).
  HELEMENT element(const wchar_t* selector) { return find_in(hwnd(), selector); }
  static HELEMENT find_in(HWND window, const wchar_t* selector) {
    return plx::ui::attributes::FindInDocumentOrFrames(plx::testing::root_of(window), selector).get();
  }

 private:
  struct modal_run {
    std::wstring page;
    UINT flags = 0;
    show_call show;
    HANDLE thread = nullptr;
    HANDLE opened = nullptr;   // the window exists
    HANDLE ended = nullptr;    // the show call returned
    HANDLE release = nullptr;  // the test is done with the object
    DWORD thread_id = 0;
    std::unique_ptr<test_dialog> dialog;
    HWND window = nullptr;
    INT_PTR result = -1;
  };

  static DWORD WINAPI dialog_thread(LPVOID param) {
    auto* run = static_cast<modal_run*>(param);
    run->dialog = std::make_unique<test_dialog>(run->flags, nullptr, nullptr);
    run->dialog->on_open = [run](HWND window) {
      run->window = window;
      SetEvent(run->opened);
    };
    run->result = run->show(*run->dialog);
    SetEvent(run->ended);
    // The object stays for the test to read until it lets go; it goes on its own thread.
    WaitForSingleObject(run->release, INFINITE);
    run->dialog.reset();
    return 0;
  }
  // Ends a dialog still open (as Esc would not when a test failed half-way), then lets its thread go.
  void close_dialog() {
    if (!run_) return;
    if (run_->thread) {
      if (!ended() && IsWindow(run_->window)) on_dialog([this] { dialog().EndDialog(-5); });
      EXPECT_EQ(WaitForSingleObject(run_->ended, k_dialog_bound_ms), WAIT_OBJECT_0);
      SetEvent(run_->release);
      EXPECT_EQ(WaitForSingleObject(run_->thread, k_dialog_bound_ms), WAIT_OBJECT_0);
      CloseHandle(run_->thread);
    }
    for (HANDLE h : {run_->opened, run_->ended, run_->release}) CloseHandle(h);
    run_.reset();
  }
  DWORD next_input_time() { return input_time_ += 1000; }

  std::unique_ptr<test_pages_loaded> pages_;
  std::unique_ptr<settings_app> app_;
  std::unique_ptr<modal_run> run_;
  HINSTANCE saved_resources_ = nullptr;
  DWORD input_time_ = 0;
};

}  // namespace plx::ui_testing
