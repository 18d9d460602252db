// The setup GUI on a test's machine: the engine library's resources (its pages and strings, in the engine's
// stand-in module) installed as "C:\Program Files\Dorad\Mervik.dll" with "HTMLayout.dll" beside it and loaded
// as the engine module, a real setup data store whose notify interface is a recording double with scripted
// answers, and the GUI started and stopped through the engine-side host as a run does.
//
// Thread safety: the test's thread (the engine thread); the double's records are read after the GUI has
// answered, or under its lock. on_gui() runs a call on the GUI thread (the window's objects are its own).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "platform/gui/detail/message_queues.h"
#include "platform/windows.h"
#include "engine/gui/tests/support/recording_notify.h"
#include "tests/support/machine_fixture.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/window/setup_wnd.h"

namespace plx::setup_testing {

inline constexpr const char* k_engine_folder = "Program Files\\Dorad\\";
inline constexpr const wchar_t* k_engine_path = L"C:\\Program Files\\Dorad\\Mervik.dll";

using recording_notify = plx::gui_testing::recording_notify;

// A fresh machine with the engine module and the HTML engine installed; the GUI is started by start_gui().
class setup_gui_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_engine();
    engine_ = LoadLibraryW(k_engine_path);
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    stop_gui();
    if (engine_) FreeLibrary(engine_);
    machine_test::TearDown();
  }

  // Override to install less (a test without the HTML engine).
  virtual void install_engine() {
    link_into_engine_folder(PLX_MERVIK_DLL, "Mervik.dll");
    link_into_engine_folder(PLX_HTMLAYOUT_DLL, "HTMLayout.dll");
  }

  // Links a file of the build tree into the engine's folder.
  void link_into_engine_folder(const std::filesystem::path& host_file, const std::string& name) {
    const std::filesystem::path target = machine().host_c(std::string(k_engine_folder) + name);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(host_file, target);
  }

  // Acquires the host over the engine module and this store and starts the GUI thread.
  bool start_gui() {
    wizard_ = plx::mervik::GuiWizard::Acquire(engine_, gui_storage());
    if (!wizard_) return false;
    return wizard_->StartGui();
  }
  void stop_gui() {
    if (wizard_) plx::mervik::GuiWizard::Release();
    wizard_ = nullptr;
  }

  plx::mervik::GuiWizard* wizard() const { return wizard_; }
  // The store the GUI runs over: the fixture's own, or a real engine's in the tests that run one.
  virtual LocalStorage* gui_storage() { return &storage; }

  // The running setup application and its window (null while none runs).
  static SetupApp* app() { return SetupApp::Current(); }
  static SetupWnd* window() {
    SetupApp* running = app();
    return running ? running->MainWindow() : nullptr;
  }
  static HWND window_handle() {
    SetupWnd* shown = window();
    return shown ? shown->m_hWnd : nullptr;
  }

  // Shows the window as page 0 does (the bridge sends nothing for page 0 while the current page is 0).
  static bool show_window() {
    const HWND handle = window_handle();
    return handle && SendMessageW(handle, plx::mervik::kSetupShowPage, plx::mervik::kPageNone, 0) != 0;
  }

  // Runs `call` on the GUI thread as it takes its sent messages and waits for its end; false without a GUI.
  static bool on_gui(const std::function<void()>& call) {
    SetupWnd* shown = window();
    if (!shown) return false;
    return plx::platform::detail::run_on_thread(shown->GuiThreadId(), call, INFINITE);
  }
  HMODULE engine() const { return engine_; }

  recording_notify notify;
  LocalStorage storage{&notify};

 private:
  HMODULE engine_ = nullptr;
  plx::mervik::GuiWizard* wizard_ = nullptr;
};

}  // namespace plx::setup_testing
