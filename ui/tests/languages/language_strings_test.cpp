// Strings of a language module: a text that fits comes back whole; one that fills the 520-unit buffer (519
// units, or longer and cut to 519) comes back with the "languages" warning; an empty or missing string and a
// null module raise their errors, with the load's last error as code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log/logger.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"
#include "ui/languages/language_strings.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

using plx::ui_testing::install_ui_modules;
using plx::ui_testing::test_pages_loaded;

std::wstring digits(std::size_t length) {
  std::wstring out;
  for (std::size_t i = 0; i < length; ++i) out += static_cast<wchar_t>(L'0' + i % 10);
  return out;
}

class language_strings_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_ui_modules(machine());
    pages_ = std::make_unique<test_pages_loaded>();
    logger_ = plx::log::GetLogModule();
    ASSERT_NE(logger_, nullptr);
    logger_->SetHistory(plx::log::level::debug, 100);
  }
  void TearDown() override {
    // No output takes entries once the machine (and its clock) is gone, the log module's own last words too.
    if (logger_) {
      logger_->SetDebuggerLevel(9);
      logger_->SetFileLevel(9);
    }
    logger_.reset();
    pages_.reset();
    machine_test::TearDown();
  }
  HMODULE strings() const { return DollarResourceModule().Get(); }
  // The "languages" lines logged since the last call, as "<level> <message>".
  std::vector<std::string> logged() {
    std::vector<std::string> out;
    for (const plx::log::HistoryRecord& r : logger_->GetHistory())
      if (r.component == "languages") out.push_back(std::string(r.level_name) + " " + r.message);
    logger_->SetHistory(plx::log::level::debug, 0);
    logger_->SetHistory(plx::log::level::debug, 100);
    return out;
  }

  std::unique_ptr<test_pages_loaded> pages_;
  std::shared_ptr<plx::log::ILogger> logger_;
};

TEST_F(language_strings_test, TextsComeBackWholeOrCutToTheBufferWithAWarningWhenTheyFillIt) {
  struct text_case {
    UINT id;
    std::wstring expected;
    bool warned;
  };
  const text_case cases[] = {
      {63503, L"Install now", false},
      {63500, digits(519), true},  // exactly what fits beside the terminating zero
      {63501, digits(519), true},  // 600 units, cut
  };
  ASSERT_NE(strings(), nullptr);
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(plx::languages::GetString(c.id, strings()), c.expected);
    const std::vector<std::string> expected_lines =
        c.warned ? std::vector<std::string>{"warning Buffer filled. plx::languages::GetString id: " +
                                            std::to_string(c.id) + ", size: 520"}
                 : std::vector<std::string>{};
    EXPECT_EQ(logged(), expected_lines);
  }
}

TEST_F(language_strings_test, AMissingOrEmptyStringAndANullModuleRaiseTheirErrors) {
  struct error_case {
    UINT id;
    HMODULE module;
    std::string text;
    int code;
  };
  const error_case cases[] = {
      {63502, strings(), "Unable to retrieve string(id: 63502) from language dll.", ERROR_RESOURCE_NAME_NOT_FOUND},
      {63599, strings(), "Unable to retrieve string(id: 63599) from language dll.", ERROR_RESOURCE_NAME_NOT_FOUND},
      {63503, nullptr, "language dll param missing", -1},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      plx::languages::GetString(c.id, c.module);
      ADD_FAILURE() << "no error";
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
      EXPECT_EQ(e.code(), c.code);
    }
  }
  EXPECT_TRUE(logged().empty());
}

}  // namespace
