// The compatibility page over a scripted checker: notices walked through one "Continue" at a time, a warning's
// "Retry" that runs the checks again until they come back empty, several errors as the list of the row template
// and a single error with its texts (next hidden, cancel answering at once), Enter on an element with an id,
// the folder controls that only a fresh installation may use, and the language selector before the intro.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/inspection/remote_input.h"
#include "ui/setup/tests/pages/compatibility/compat_page_fixture.h"

namespace {

using plx::setup_testing::compat_issue;

class CompatibilityPage : public plx::setup_testing::compat_page_test {};

TEST_F(CompatibilityPage, EachContinueShowsTheNextNoticeAndAfterTheLastTheInstallationGoesOn) {
  checker->script({compat_issue(3, 1, L"First notice", L"", L"A <b>hint</b>"), compat_issue(4, 0, L"No problem"),
                   compat_issue(5, 1, L"Second notice", L"More about it")});
  std::vector<std::wstring> seen;
  std::wstring next_text, header, level, hint, details;
  bool cancel_shown = true, hint_shown = false, details_shown = false;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    next_text = text(L"next");
    cancel_shown = shown(L"cancel");
    header = attribute(L"text_header", "IDS").value_or(L"");
    level = attribute(L"status_img", "level").value_or(L"");
    for (int click = 0; click < 2; ++click) {
      seen.push_back(text(L"description"));
      if (click == 0) {
        details_shown = shown(L"additionaldescription");
        details = text(L"additionaldescription");
      } else {
        hint_shown = shown(L"hint");
        hint = text(L"hint");
      }
      engine_click(L"next");
    }
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"Second notice", L"First notice"})) << "the last notice first";
  EXPECT_EQ(next_text, L"Continue");
  EXPECT_FALSE(cancel_shown);
  EXPECT_EQ(header, L"1203");
  EXPECT_EQ(level, L"blue");
  EXPECT_TRUE(details_shown);
  EXPECT_EQ(details, L"More about it");
  EXPECT_TRUE(hint_shown);
  EXPECT_EQ(hint, L"A hint");
  EXPECT_EQ(checker->starts(), 0) << "notices are walked, not checked again";
}

TEST_F(CompatibilityPage, RetryRunsTheChecksAgainUntilTheyComeBackEmpty) {
  checker->script({compat_issue(5, 2, L"Close the other program")},
                  {{compat_issue(6, 2, L"Still a problem")}, {}});
  std::wstring first, retry_text, level, second;
  bool hint_shown = true, cancel_shown = true;
  std::vector<std::string> calls;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    first = text(L"description");
    retry_text = text(L"next");
    level = attribute(L"status_img", "level").value_or(L"");
    hint_shown = shown(L"hint");
    cancel_shown = shown(L"cancel");
    checker->forget_calls();
    engine_click(L"next");
    calls = checker->calls();
    second = text(L"description");
    engine_click(L"next");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(first, L"Close the other program");
  EXPECT_EQ(retry_text, L"Retry");
  EXPECT_EQ(level, L"yellow");
  EXPECT_FALSE(hint_shown) << "an empty hint is hidden";
  EXPECT_FALSE(cancel_shown);
  EXPECT_EQ(calls, (std::vector<std::string>{"start 2", "wait", "issues"})) << "the last check type, waited for";
  EXPECT_EQ(second, L"Still a problem") << "the page stayed with the new issue";
  EXPECT_EQ(checker->starts(), 2);
}

TEST_F(CompatibilityPage, SeveralErrorsAreListedAndASingleErrorShowsItsTextsWithNextHidden) {
  checker->script({compat_issue(20, 3, L"Error <i>one</i>", L"Why one"), compat_issue(5, 2, L"A warning"),
                   compat_issue(21, 3, L"Error two")});
  std::vector<std::vector<std::wstring>> rows;
  bool next_shown = true, cancel_shown = false, detail_shown = true;
  std::wstring level;
  std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    rows = list_rows();
    next_shown = shown(L"next");
    cancel_shown = shown(L"cancel");
    detail_shown = shown(L"issue_detail");
    level = attribute(L"status_img", "level").value_or(L"");
    engine_click(L"cancel");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiCancel) << "cancel answers at once, with no question";
  EXPECT_EQ(rows, (std::vector<std::vector<std::wstring>>{{L"Error one", L"Why one"}, {L"Error two", L"-"}}));
  EXPECT_FALSE(next_shown);
  EXPECT_TRUE(cancel_shown);
  EXPECT_FALSE(detail_shown);
  EXPECT_EQ(level, L"red");

  checker->script({compat_issue(20, 3, L"The only error", L"", L"Do this")});
  std::wstring description, hint;
  bool header_shown = true;
  answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    rows = list_rows();
    description = text(L"description");
    hint = text(L"hint");
    next_shown = shown(L"next");
    cancel_shown = shown(L"cancel");
    header_shown = shown(L"text_header");
    engine_click(L"cancel");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiCancel);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(description, L"The only error");
  EXPECT_EQ(hint, L"Do this");
  EXPECT_FALSE(next_shown);
  EXPECT_TRUE(cancel_shown);
  EXPECT_FALSE(header_shown) << "a single issue hides the header";
}

TEST_F(CompatibilityPage, EnterOnAnElementWithAnIdClicksNext) {
  checker->script({compat_issue(2, 2, L"Not enough disk space")}, {{}});
  bool field_shown = false;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    field_shown = shown(L"dest_path");
    gui([&] { HTMLayoutSetFocusElement(window()->GetElementById(L"dest_path")); });
    EXPECT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "{ENTER}")));
  });
  EXPECT_TRUE(field_shown);
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(checker->starts(), 1);
  EXPECT_EQ(storage.program_folder, k_folder);
}

TEST_F(CompatibilityPage, OnlyAFreshInstallationMayChangeTheFolder) {
  const struct {
    const char* name;
    std::uint32_t installed_version;
    bool enabled;
  } rows[] = {{"fresh installation", 0xFFFFFFFF, true}, {"update of an installed product", 0x17020000, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    storage.installed_version = r.installed_version;
    checker->script({compat_issue(2, 2, L"Not enough disk space")});
    bool field_disabled = !r.enabled, picker_disabled = !r.enabled;
    std::wstring folder;
    const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
      field_disabled = has(L"dest_path", "disabled");
      picker_disabled = has(L"choose_path", "disabled");
      folder = value(L"dest_path");
      engine_click(L"cancel");
    });
    EXPECT_EQ(answer, plx::mervik::kGuiCancel);
    EXPECT_EQ(field_disabled, !r.enabled);
    EXPECT_EQ(picker_disabled, !r.enabled);
    EXPECT_EQ(folder, k_folder);
  }
}

// The one-edition products (21, 22) offer no other folder by the picker or by typing one: a folder issue shows
// neither the picker's block nor the "or" between the fixes.
TEST_F(CompatibilityPage, TheOneEditionProductsHideTheFolderChoiceOfAFolderIssue) {
  const struct {
    std::int32_t edition;
    bool hidden;
  } rows[] = {{1, false}, {21, true}, {22, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.edition);
    storage.edition = r.edition;
    checker->script({compat_issue(2, 2, L"Not enough disk space")});
    bool block_hidden = !r.hidden, or_hidden = !r.hidden, fixes_hidden = true;
    const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
      block_hidden = has(L"block_select_path", "hidden");
      or_hidden = has(L"txt_or", "hidden");
      fixes_hidden = has(L"issue_action_disk_space", "hidden");
      engine_click(L"cancel");
    });
    EXPECT_EQ(answer, plx::mervik::kGuiCancel);
    EXPECT_FALSE(fixes_hidden) << "the folder issue's fixes show";
    EXPECT_EQ(block_hidden, r.hidden);
    EXPECT_EQ(or_hidden, r.hidden);
  }
}

TEST_F(CompatibilityPage, BeforeTheIntroTheLanguageSelectorShowsWhenThereIsAChoice) {
  const struct {
    std::int32_t check_type;
    std::set<std::uint16_t> languages;
    bool shown;
  } rows[] = {{CompChecker::kInstall, {1033, 1031}, false},
              {CompChecker::kPreIntro, {1033, 1031}, true},
              {CompChecker::kPreIntro, {1033}, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "check type " << r.check_type << ", " << r.languages.size() << " languages");
    storage.supported_languages = r.languages;
    checker->set_type(r.check_type);
    checker->script({compat_issue(20, 3, L"Blocked")});
    bool selector = !r.shown;
    const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
      selector = !has(L"dlg_lang_hyper", "hidden");
      engine_click(L"cancel");
    });
    EXPECT_EQ(answer, plx::mervik::kGuiCancel);
    EXPECT_EQ(selector, r.shown);
  }
}

}  // namespace
