// The log viewer as the engine asks for it: it covers the setup window with its texts and marks, shows the
// logger's entries from Info up with their cells, answers the button or key that ends it, refuses a second
// viewer while one is open and a request with a parameter, and keeps only its pattern row without a logger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/xchar.h>

#include "base/environment/os_version.h"
#include "platform/base/wide.h"
#include "platform/gui/desktops/dwm_attributes.h"
#include "tests/support/screen_fixture.h"
#include "ui/setup/tests/dialogs/log_viewer/log_viewer_fixture.h"

namespace {

using plx::setup_testing::open_viewer;
using plx::setup_testing::shown_row;

// The table's level cells and row marks, by level (the empty ones have neither).
std::pair<std::wstring, std::wstring> level_look(int level) {
  switch (level) {
    case 0: return {L"Debug", L"debug"};
    case 2: return {L"Info", L"info"};
    case 4: return {L"Notice", L"notice"};
    case 5: return {L"Warning", L"warning"};
    case 7: return {L"Error", L"error"};
    case 8: return {L"Fatal", L"fatal"};
    default: return {L"", L"<none>"};
  }
}

class LogViewer : public plx::setup_testing::log_viewer_test {
 protected:
  // The rows the viewer should show for the logger's history from `minimum` up.
  std::vector<shown_row> expected_rows(int minimum) const {
    std::vector<shown_row> out;
    for (const plx::log::HistoryRecord& r : logs.logger->GetHistory()) {
      if (r.level < minimum) continue;
      const auto [cell, mark] = level_look(r.level);
      out.push_back({plx::platform::from_utf8(r.time), cell, plx::platform::from_utf8(r.component),
                     fmt::format(L"[{},{}]", GetCurrentProcessId(), seeding_thread),
                     plx::platform::from_utf8(r.message), mark});
    }
    return out;
  }
};

TEST_F(LogViewer, ItCoversTheSetupWindowAndShowsTheEntriesFromInfoUp) {
  storage.edition = 21;
  auto request = ask_viewer();
  const std::optional<open_viewer> viewer = look();
  ASSERT_TRUE(viewer);

  RECT setup{};
  GetWindowRect(window_handle(), &setup);
  EXPECT_TRUE(EqualRect(&viewer->window_rect, &setup)) << "the viewer covers the setup window exactly";
  EXPECT_EQ(viewer->texts, (std::map<std::wstring, std::wstring>{
                               {L"title", L"Log Viewer"}, {L"txt1", L"Verbosity"},
                               {L"copy", L"Copy to clipboard"}, {L"end", L"Close"}}));
  EXPECT_EQ(viewer->body_brand, L"dorad");
  EXPECT_EQ(viewer->body_edition, L"21");
  EXPECT_EQ(viewer->body_low_resolution, L"<none>");
  EXPECT_TRUE(viewer->components_hidden);
  EXPECT_EQ(viewer->verbosity, L"2") << "Info is the page's default";

  ASSERT_EQ(logs.logger->GetHistory().size(), lines().size()) << "the history holds every seeded line";
  const std::vector<shown_row> rows = expected_rows(2);
  ASSERT_EQ(rows.size(), 7u) << "levels 2 to 8 of the seeded lines";
  EXPECT_EQ(viewer->rows, rows);
  EXPECT_EQ(viewer->rows[5].description, L"Fehler: Grüße \U0001F600 \u65E5") << "the text as it was logged";
  EXPECT_EQ(viewer->pattern_rows, 1) << "the table keeps its hidden pattern";

  wchar_t title[64] = {};
  GetWindowTextW(viewer->window, title, 64);
  EXPECT_STREQ(title, L"Log Viewer");
  ASSERT_TRUE(press(*viewer, L"end"));
  EXPECT_EQ(request->answer(), plx::mervik::kGuiOther);
}

TEST_F(LogViewer, TheCloseButtonsAnswerSixAndCancelAnswersOne) {
  struct row {
    const char* name;
    const wchar_t* button;  // null: the keys
    const char* keys;
    std::int32_t answer;
  };
  const row rows[] = {
      {"end", L"end", nullptr, plx::mervik::kGuiOther},
      {"close", L"close", nullptr, plx::mervik::kGuiOther},
      {"escape", nullptr, "{ESC}", plx::mervik::kGuiCancel},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto request = ask_viewer();
    const std::optional<open_viewer> viewer = look();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(r.button ? press(*viewer, r.button) : type(*viewer, r.keys));
    EXPECT_EQ(request->answer(), r.answer);
    EXPECT_FALSE(IsWindow(viewer->window)) << "the setup window destroys the viewer";
  }
}

TEST_F(LogViewer, ASecondRequestWhileOneIsOpenAndARequestWithAParameterAnswerNull) {
  auto first = ask_viewer();
  const std::optional<open_viewer> viewer = look();
  ASSERT_TRUE(viewer);
  auto second = ask_viewer();
  EXPECT_EQ(second->answer(), 0) << "one viewer at a time";
  const LRESULT with_parameter = SendMessageW(window_handle(), plx::mervik::kSetupLogViewer, 1, 0);
  EXPECT_EQ(with_parameter, 0);
  EXPECT_TRUE(IsWindowVisible(viewer->window)) << "the first viewer stays open";
  ASSERT_TRUE(type(*viewer, "{ESC}"));
  EXPECT_EQ(first->answer(), plx::mervik::kGuiCancel);

  // The flag is cleared with the viewer's end: the next request opens one again.
  auto again = ask_viewer();
  const std::optional<open_viewer> reopened = look();
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(press(*reopened, L"end"));
  EXPECT_EQ(again->answer(), plx::mervik::kGuiOther);
}

class LogViewerWithoutLogger : public plx::setup_testing::log_viewer_test {
 protected:
  bool with_logger() const override { return false; }
};

TEST_F(LogViewerWithoutLogger, TheTableKeepsOnlyItsPatternRowAndTheListStaysEmpty) {
  auto request = ask_viewer();
  const std::optional<open_viewer> viewer = look();
  ASSERT_TRUE(viewer);
  EXPECT_TRUE(viewer->rows.empty());
  EXPECT_EQ(viewer->pattern_rows, 1);
  EXPECT_TRUE(viewer->components.empty());
  ASSERT_TRUE(type(*viewer, "{ESC}"));
  EXPECT_EQ(request->answer(), plx::mervik::kGuiCancel);
}

// A small screen gives the setup window its low-resolution layout; Windows 11 has rounded corners.
class LogViewerOnASmallWindows11Screen : public plx::setup_testing::log_viewer_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = plx::testing::windows_version(10, 0, 22631);
    plx::testing::small_display(p, 1024, 600);
    return p;
  }
  // The process keeps the Windows version it read first: this machine's is read afresh, and forgotten after.
  void SetUp() override {
    plx::environment::detail::forget_version_record();
    log_viewer_test::SetUp();
  }
  void TearDown() override {
    log_viewer_test::TearDown();
    plx::environment::detail::forget_version_record();
  }
};

TEST_F(LogViewerOnASmallWindows11Screen, TheViewerIsMarkedLowResolutionAndAsksForRoundedCorners) {
  ASSERT_TRUE(window()->LowResolution());
  auto request = ask_viewer();
  const std::optional<open_viewer> viewer = look();
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->body_low_resolution, L"");
  DWORD preference = DWMWCP_DEFAULT;
  EXPECT_EQ(DwmGetWindowAttribute(viewer->window, DWMWA_WINDOW_CORNER_PREFERENCE, &preference, sizeof(preference)),
            S_OK);
  EXPECT_EQ(preference, static_cast<DWORD>(DWMWCP_ROUND));
  RECT setup{};
  GetWindowRect(window_handle(), &setup);
  EXPECT_TRUE(EqualRect(&viewer->window_rect, &setup));
  ASSERT_TRUE(press(*viewer, L"end"));
  EXPECT_EQ(request->answer(), plx::mervik::kGuiOther);
}

}  // namespace
