// The GUI host on a test's machine: the engine's stand-in module (every string of the engine library) installed
// as "C:\Program Files\Dorad\Mervik.dll" and loaded as the engine module, a real setup data store with a
// progress hub and a notify double with scripted answers, and helpers that place "HTMLayout.dll" (the
// machine's HTML engine, or a file that is no module) where the host looks for it.
//
// Thread safety: the test's thread (the engine thread).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_notify.h"
#include "engine/gui/tests/support/recording_notify.h"
#include "engine/gui/tests/support/setup_app_double.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::gui_testing {

inline constexpr const wchar_t* k_engine_path = L"C:\\Program Files\\Dorad\\Mervik.dll";
inline constexpr const wchar_t* k_beside_engine = L"C:\\Program Files\\Dorad\\HTMLayout.dll";

class gui_host_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    script().reset();
    {
      const std::lock_guard guard(plx::log::testing::calls_lock());
      plx::log::testing::calls().clear();
    }
    link(PLX_MERVIK_DLL, "Program Files/Dorad/Mervik.dll");
    engine_ = LoadLibraryW(k_engine_path);
    ASSERT_NE(engine_, nullptr);
    storage.progress = &hub;
  }
  void TearDown() override {
    while (plx::mervik::GuiWizard::Release()) {
    }
    if (engine_) FreeLibrary(engine_);
    machine_test::TearDown();
  }

  // A file of the build tree at a path of drive C ("Folder/Name").
  void link(const std::filesystem::path& host_file, const std::string& relative) {
    const std::filesystem::path target = machine().host_c(relative);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(host_file, target);
  }
  void install_htmlayout(const std::string& relative) { link(PLX_HTMLAYOUT_DLL, relative); }
  // A file named like a module that is none.
  void write_text_file(const std::string& relative) {
    const std::filesystem::path target = machine().host_c(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target) << "not a module";
  }

  plx::mervik::GuiWizard* acquire() { return plx::mervik::GuiWizard::Acquire(engine_, &storage); }
  HMODULE engine() const { return engine_; }

  // How often the host logged `text` (its arguments filled in).
  static int logged(const std::string& text) {
    int n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) n += call.text == text ? 1 : 0;
    return n;
  }
  // The texts the host logged that start with `start`.
  static std::vector<std::string> logged_starting(const std::string& start) {
    std::vector<std::string> found;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.text.rfind(start, 0) == 0) found.push_back(call.text);
    }
    return found;
  }

  plx::mervik::ProgressCallback hub;
  recording_notify notify;
  LocalStorage storage{&notify};

 private:
  HMODULE engine_ = nullptr;
};

}  // namespace plx::gui_testing
