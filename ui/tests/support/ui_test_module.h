// The framework's test modules on a test's machine: "HTMLayout.dll" and the test pages module
// ("ui_test_pages.dll": every concept's test pages and strings, and the master style sheet) installed in
// C:\Windows\System32, and the pages module loaded as the dollar and base resource modules for as long as a
// `test_pages_loaded` lives, as the setup application loads the engine library at start-up.
//
// Thread safety: the test's thread, while its machine is attached; the holders are process-wide, so one
// `test_pages_loaded` at a time.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/modules/tests/modules/installed_module.h"
#include "tests/support/machine_fixture.h"
#include "ui/resources_urls/resource_module.h"

namespace plx::ui_testing {

// Where a test installs the modules (the system folder, where the standard search finds "HTMLayout.dll").
inline constexpr const char* k_module_folder = "Windows\\System32\\";
inline constexpr const wchar_t* k_test_pages = L"C:\\Windows\\System32\\ui_test_pages.dll";
inline constexpr const wchar_t* k_test_dollar_pages = L"C:\\Windows\\System32\\ui_test_dollar_pages.dll";

// Installs "HTMLayout.dll", "ui_test_pages.dll" and "ui_test_dollar_pages.dll" on the machine.
inline void install_ui_modules(const plx::testing::temp_machine& machine) {
  const std::string folder = k_module_folder;
  plx::testing::install_file(machine, PLX_HTMLAYOUT_DLL, folder + "HTMLayout.dll");
  plx::testing::install_file(machine, PLX_UI_TEST_PAGES, folder + "ui_test_pages.dll");
  plx::testing::install_file(machine, PLX_UI_TEST_DOLLAR_PAGES, folder + "ui_test_dollar_pages.dll");
}

// The installed pages module as the dollar and base resource modules; both holders are freed and emptied
// again when it goes, so that the next test's machine starts without them.
class test_pages_loaded {
 public:
  explicit test_pages_loaded(const wchar_t* module = k_test_pages) {
    EXPECT_EQ(LoadResourceModule(DollarResourceModule(), module), 0u);
    EXPECT_EQ(LoadResourceModule(BaseResourceModule(), module), 0u);
  }
  ~test_pages_loaded() {
    DollarResourceModule().Reset();
    BaseResourceModule().Reset();
  }
  test_pages_loaded(const test_pages_loaded&) = delete;
  test_pages_loaded& operator=(const test_pages_loaded&) = delete;
};

}  // namespace plx::ui_testing
