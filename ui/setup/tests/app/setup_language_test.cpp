// The setup application's language on the real GUI thread: a language the engine thread sets in the setup
// data reaches the GUI with the next page message (the master sheet and the page reloaded in it), the
// compatibility checks run again first on the intro and compatibility pages only, and strings load in the
// setup's language with the fall-back to English.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/gui/setup_gui_bridge.h"
#include "services/compat/comp_checker.h"
#include "tests/support/html_view.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::setup_testing::setup_gui_test;

// A checker that records what it is asked and finds the scripted issues for a check type.
class scripted_checker : public CompChecker {
 public:
  explicit scripted_checker(std::int32_t finding_type) : finding_type_(finding_type) {}

  int Start(std::int32_t check_type) override {
    std::lock_guard guard(lock_);
    type_ = check_type;
    calls_.push_back("start " + std::to_string(check_type));
    return 0;
  }
  void Wait() override {
    std::lock_guard guard(lock_);
    calls_.push_back("wait");
  }
  void WaitUntilEnded() override {}
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override {
    std::lock_guard guard(lock_);
    if (type_ != finding_type_) return {};
    CompIssue issue;
    issue.id = 2;
    issue.severity = 2;
    return {issue};
  }
  std::int32_t GetCheckType() const override {
    std::lock_guard guard(lock_);
    return type_;
  }
  std::int32_t GetMaxSeverity() const override { return GetIssues().empty() ? 0 : 2; }

  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

 private:
  const std::int32_t finding_type_;
  mutable std::mutex lock_;
  std::int32_t type_ = 0;
  std::vector<std::string> calls_;
};

class SetupLanguageTest : public setup_gui_test {
 protected:
  // Shows `page` from the GUI thread (which never waits for its answer).
  static void show_page_from_gui(std::int32_t page) {
    ASSERT_TRUE(on_gui([page] { plx::mervik::SetupGuiShowPage(page); }));
  }

  // The root's language and the frame page's cancel text, read on the GUI thread.
  static std::pair<std::wstring, std::wstring> shown_language_and_cancel() {
    std::pair<std::wstring, std::wstring> seen;
    EXPECT_TRUE(on_gui([&seen] {
      const HELEMENT root = plx::testing::root_of(window_handle());
      const wchar_t* lang = nullptr;
      if (root && HTMLayoutGetAttributeByName(root, "lang", &lang) == HL_OK && lang) seen.first = lang;
      if (const HELEMENT cancel = root ? plx::testing::by_id(root, L"cancel") : nullptr)
        seen.second = plx::testing::text_of(cancel);
    }));
    return seen;
  }
};

TEST_F(SetupLanguageTest, TheNextPageMessageReloadsTheWindowInTheNewLanguage) {
  ASSERT_TRUE(start_gui());
  show_page_from_gui(plx::mervik::kPageProgress);
  EXPECT_EQ(shown_language_and_cancel(), (std::pair<std::wstring, std::wstring>{L"1033", L"Cancel"}));

  storage.language = 1031;  // as the engine thread sets it
  EXPECT_EQ(UiLanguageId.load(), 1033) << "nothing happens before the next message";
  // Another page that never waits (the shown progress page again would send nothing).
  EXPECT_EQ(plx::mervik::SetupGuiShowPage(plx::mervik::kPageUninstallProgress), 0);
  EXPECT_EQ(UiLanguageId.load(), 1031);
  EXPECT_EQ(shown_language_and_cancel(), (std::pair<std::wstring, std::wstring>{L"1031", L"Abbrechen"}));
}

TEST_F(SetupLanguageTest, TheChecksRunAgainOnlyOnTheIntroAndCompatibilityPages) {
  struct check_case {
    std::int32_t page;
    std::int32_t finding_type;  // the check type that finds an issue (0: none does)
    std::vector<std::string> calls;
  };
  const check_case cases[] = {
      {plx::mervik::kPageCompatibility, 0, {"start 1", "wait", "start 2", "wait", "start 3", "wait"}},
      {plx::mervik::kPageIntro, 2, {"start 1", "wait", "start 2", "wait"}},
      {plx::mervik::kPageCompatibility, 1, {"start 1", "wait"}},
      {plx::mervik::kPageProgress, 0, {}},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << ", issues of type " << c.finding_type);
    storage.language = 1033;
    auto checker = std::make_shared<scripted_checker>(c.finding_type);
    storage.compatibility_checker = checker;
    ASSERT_TRUE(start_gui());
    show_page_from_gui(c.page);
    EXPECT_TRUE(checker->calls().empty()) << "the language had not changed";

    storage.language = 1031;
    ASSERT_TRUE(on_gui([] { EXPECT_TRUE(app()->SyncLanguage()); }));
    EXPECT_EQ(checker->calls(), c.calls);
    EXPECT_EQ(UiLanguageId.load(), 1031);
    ASSERT_TRUE(on_gui([] { EXPECT_TRUE(app()->SyncLanguage()); }));
    EXPECT_EQ(checker->calls(), c.calls) << "an applied language runs nothing again";
    stop_gui();
    storage.compatibility_checker.reset();
  }
}

TEST_F(SetupLanguageTest, StringsLoadInTheSetupLanguageWithTheFallBackToEnglish) {
  storage.language = 1031;
  ASSERT_TRUE(start_gui());
  struct string_case {
    UINT id;
    UINT language;
    bool fall_back;
    bool found;
    const wchar_t* text;
  };
  const string_case cases[] = {
      {10002, 1031, false, true, L"Abbrechen"},
      {10002, 0, false, true, L"Abbrechen"},         // the setup data's language
      {10002, 0x10000 | 1031, false, true, L"Abbrechen"},  // only the low 16 bits name the language
      {10002, 1033, false, true, L"Cancel"},
      {10005, 1031, false, false, L""},              // no German text
      {10005, 1031, true, true, L"Yes"},
      {9, 1031, true, false, L""},                   // in neither language
  };
  for (const string_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << ", language " << c.language << ", fall-back " << c.fall_back);
    std::wstring text = L"stale";
    EXPECT_EQ(SetupApp::LoadLocalizedString(c.id, text, c.language, c.fall_back), c.found);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
