// The window core's test fixture: a fresh machine with "HTMLayout.dll" and the test pages module installed
// and loaded as the resource modules, a GUI thread, and on it a `core_window` (a framework window embedding
// the core) of 400 × 300 at (20, 20), with a `recording_app` as the module's application object (its start-up
// is not run: no behaviours, no master sheet, no data loader). `on_gui` runs a call on the GUI thread and waits for its end;
// `attach` puts a page of the test module into the window there.
//
// Thread safety: the test's main thread; the window and its core belong to the GUI thread, so every look at
// them goes through `on_gui`.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/gui_thread.h"
#include "tests/support/machine_fixture.h"
#include "ui/app/px_app.h"
#include "ui/tests/support/core_window.h"
#include "ui/tests/support/ui_test_module.h"

namespace plx::ui_testing {

// The application object of the window tests: it records the commands it is asked to carry out and the
// settings it is asked to save, and takes every command.
class recording_app : public PxApp {
 public:
  bool OnPxCommand(PxHtm_Command* command) override {
    executed.push_back(command->text);
    return true;
  }
  int SaveSetting(LPCWSTR key, const void* buffer, DWORD size) override {
    saved.push_back(std::wstring(key) + L"=" + std::to_wstring(size == 4 ? *static_cast<const DWORD*>(buffer) : 0));
    return 0;
  }
  void TraceUiAction(const std::wstring& line) override { traced.push_back(line); }
  std::vector<std::wstring> executed;
  std::vector<std::wstring> saved;
  std::vector<std::wstring> traced;
};

// Over `Base`, a machine test (plx::testing::network_test for pages of the local update server).
template <class Base>
class core_test_on : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    install_ui_modules(this->machine());
    pages_ = std::make_unique<test_pages_loaded>();
    app_ = make_app();
    gui_ = std::make_unique<plx::testing::gui_thread>();
    on_gui([this] {
      window_ = new core_window();
      ASSERT_TRUE(window_->Create(20, 20, 400, 300));
    });
  }
  void TearDown() override {
    if (gui_) {
      on_gui([this] {
        if (window_ && window_->GetSafeHwnd()) window_->DestroyWindow();
        delete window_;
        window_ = nullptr;
      });
      gui_.reset();
    }
    app_.reset();
    pages_.reset();
    Base::TearDown();
  }

  // The application object; override for one that answers more.
  virtual std::unique_ptr<recording_app> make_app() { return std::make_unique<recording_app>(); }

  // Runs `call` on the GUI thread and waits for it.
  void on_gui(const std::function<void()>& call) { ASSERT_TRUE(gui_->run(call)); }

  // Attach of `page` (no sheet, no owned window) on the GUI thread; its error code.
  DWORD attach(LPCWSTR page, LPCWSTR css = nullptr) {
    DWORD error = ~DWORD{0};
    on_gui([&] { error = window_->Attach(page, css, false, nullptr); });
    return error;
  }

  core_window& window() { return *window_; }
  recording_app& app() { return *app_; }
  DWORD gui_thread_id() const { return gui_->id(); }

 private:
  std::unique_ptr<test_pages_loaded> pages_;
  std::unique_ptr<recording_app> app_;
  std::unique_ptr<plx::testing::gui_thread> gui_;
  core_window* window_ = nullptr;
};

// A class of its own (not an alias), so that derived fixtures can name their base as `core_test`.
class core_test : public core_test_on<plx::testing::machine_test> {};

}  // namespace plx::ui_testing
