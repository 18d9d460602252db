// The setup window's pages as the engine side asks for them over the bridge: the first page shows the window
// and blocks the engine thread until the page is answered, the close request answers it with cancel (or is
// refused on the progress page), progress pages answer at once, and the frame page carries the page's URL in
// its placeholder.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_bridge.h"
#include "telemetry/events/tests/event_doubles.h"
#include "ui/setup/tests/support/page_watcher.h"
#include "ui/setup/tests/support/setup_window_fixture.h"

namespace {

using plx::mervik::SetupGuiShowPage;
using plx::setup_testing::k_gui_wait;
using plx::setup_testing::page_watcher;

const std::wstring k_blank(39, L' ');

// The placeholder as the frame page holds it once `url` is written into it.
std::wstring placeholder_with(const std::wstring& url) { return url + k_blank.substr(url.size()); }

class SetupWndPages : public plx::setup_testing::setup_window_test {
 protected:
  // Shows `page` from the engine thread; once it is loaded, `while_shown` runs on a second thread and the close
  // request ends the wait. The bridge's answer and the close request's.
  struct closed_page {
    std::int32_t answer = -1;
    LRESULT close = -1;
    bool shown = false;
  };
  closed_page show_until_closed(std::int32_t page, const std::function<void()>& while_shown = [] {}) {
    closed_page result;
    page_watcher watcher(window(), [&] {
      while_shown();
      result.close = send_close_request();
    });
    result.answer = SetupGuiShowPage(page);
    result.shown = watcher.join();
    return result;
  }
  std::wstring page_src() { return attribute(L"page", "src").value_or(L"<no #page>"); }
  bool answer_event_set() const { return WaitForSingleObject(window()->PageAnswerEvent(), 0) == WAIT_OBJECT_0; }

  // Made before the machine, as the event module is.
  plx::event_manager::testing::RecordedManager events;
};

TEST_F(SetupWndPages, TheFirstPageShowsTheWindowOnceAndWaitsUntilTheCloseRequestCancelsIt) {
  storage.SetEventManager(std::make_shared<EventManager>(events.manager));
  EXPECT_FALSE(IsWindowVisible(hwnd())) << "the window is made hidden";

  bool visible = false;
  std::int32_t current = -1;
  std::wstring src;
  std::vector<std::string> events_before_close;
  int stored_before_close = -1;
  const auto first = show_until_closed(plx::mervik::kPageIntro, [&] {
    visible = IsWindowVisible(hwnd()) != FALSE;
    current = window()->ViewPage(plx::mervik::kPageIntro).current_page;
    src = page_src();
    events_before_close = events.Types();
    stored_before_close = notify.store_options.load();
  });
  ASSERT_TRUE(first.shown);
  EXPECT_TRUE(visible);
  EXPECT_EQ(current, plx::mervik::kPageIntro);
  EXPECT_EQ(src, placeholder_with(L"res:intro"));
  EXPECT_EQ(stored_before_close, 1) << "only the page's behaviour stores, once, as it is attached";
  EXPECT_EQ(first.close, plx::mervik::kCloseDone);
  EXPECT_EQ(first.answer, plx::mervik::kGuiCancel) << "the engine thread waited for the close request's answer";
  EXPECT_EQ(notify.store_options.load(), 2);
  std::vector<std::string> closing = events_before_close;
  closing.push_back("1.2.9");  // the wizard's window event
  EXPECT_EQ(events.Types(), closing) << "the close request reports the window's closing";
  EXPECT_EQ(notify.gui_shown.load(), 1);

  // A later page replaces the frame page's content; the window was shown before, so no second report.
  const auto second = show_until_closed(plx::mervik::kPageOutro, [&] { src = page_src(); });
  ASSERT_TRUE(second.shown);
  EXPECT_EQ(src, placeholder_with(L"res:outro"));
  EXPECT_EQ(second.answer, plx::mervik::kGuiCancel);
  EXPECT_EQ(window()->PreviousPage(), plx::mervik::kPageIntro);
  EXPECT_EQ(notify.gui_shown.load(), 1);
}

TEST_F(SetupWndPages, AnInstallationWithTheProgressToasterHidesTheWindowForTheProgressPage) {
  struct row {
    std::int32_t install_type;
    std::int32_t progress_type;
    bool visible;
  };
  for (const row& r : {row{1, 2, false}, row{1, 3, false}, row{1, 1, true}, row{5, 2, true}}) {
    SCOPED_TRACE(testing::Message() << "install_type " << r.install_type << " progress_type " << r.progress_type);
    storage.install_type = r.install_type;
    storage.progress_type = r.progress_type;
    gui([] { SetupGuiShowPage(plx::mervik::kPageIntro); });  // on screen, and answered at once
    ASSERT_TRUE(IsWindowVisible(hwnd()));
    WaitForSingleObject(window()->PageShownEvent(), 0);
    EXPECT_EQ(SetupGuiShowPage(plx::mervik::kPageProgress), 0);
    EXPECT_EQ(IsWindowVisible(hwnd()) != FALSE, r.visible);
    EXPECT_EQ(window()->CurrentPage(), plx::mervik::kPageProgress) << "the page still loads";
    EXPECT_EQ(WaitForSingleObject(window()->PageShownEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(page_src(), placeholder_with(L"res:progress"));
  }
}

TEST_F(SetupWndPages, ProgressPagesAnswerAtOnceAndOnlyTheProgressPageRefusesToClose) {
  storage.progress_type = 1;  // the progress dialog: the window stays on screen
  struct row {
    std::int32_t page;
    const wchar_t* url;
    LRESULT close;
    bool answered;  // the close request set the page-answer event
  };
  for (const row& r : {row{plx::mervik::kPageProgress, L"res:progress", plx::mervik::kCloseRefused, false},
                       row{plx::mervik::kPageUninstallProgress, L"res:uninstall_progress", plx::mervik::kCloseDone, true}}) {
    SCOPED_TRACE(r.page);
    EXPECT_EQ(SetupGuiShowPage(r.page), 0);
    const int stored = notify.store_options.load();  // the page's behaviour stored as it was attached
    EXPECT_EQ(window()->CurrentPage(), r.page);
    EXPECT_EQ(page_src(), placeholder_with(r.url));
    EXPECT_EQ(send_close_request(), r.close);
    EXPECT_EQ(answer_event_set(), r.answered);
    EXPECT_EQ(notify.store_options.load(), stored + (r.answered ? 1 : 0));
    if (r.answered) {
      EXPECT_EQ(window()->PageAnswer(), plx::mervik::kGuiCancel);
    }
  }
}

TEST_F(SetupWndPages, PageZeroOnlyShowsTheWindowAndClearsTheCurrentPage) {
  ASSERT_NO_FATAL_FAILURE(show_frame_page());
  ShowWindow(hwnd(), SW_HIDE);

  EXPECT_EQ(SetupGuiShowPage(plx::mervik::kPageNone), 0);
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(window()->CurrentPage(), plx::mervik::kPageNone);
  EXPECT_EQ(window()->PreviousPage(), plx::mervik::kPageNone) << "page 0 is no page switch";
  EXPECT_EQ(WaitForSingleObject(window()->PageShownEvent(), 0), WAIT_TIMEOUT) << "nothing was loaded";
  EXPECT_EQ(page_src(), placeholder_with(L"res:progress"));
  EXPECT_FALSE(answer_event_set());
}

TEST_F(SetupWndPages, APageOutsideTheTableLoadsTheFramePageWithABlankPlaceholder) {
  constexpr std::int32_t kUnknown = 14;
  EXPECT_EQ(window()->ViewPage(kUnknown).wait_mode, plx::mervik::kWaitForAnswer);
  EXPECT_FALSE(window()->HasPageEntry(kUnknown)) << "the engine thread's look-up adds no entry";

  std::wstring src;
  const auto shown = show_until_closed(kUnknown, [&] { src = page_src(); });
  ASSERT_TRUE(shown.shown);
  EXPECT_EQ(src, k_blank);
  EXPECT_EQ(shown.answer, plx::mervik::kGuiCancel) << "a page outside the table waits like wait mode 0";
  EXPECT_TRUE(window()->HasPageEntry(kUnknown)) << "the GUI thread's look-up added the empty entry";
}

TEST_F(SetupWndPages, FromTheGuiThreadShowingAPageSwitchesItAndAnswersZero) {
  std::int32_t answer = -1;
  gui([&] { answer = SetupGuiShowPage(plx::mervik::kPageCompatibility); });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(window()->CurrentPage(), plx::mervik::kPageCompatibility);
  EXPECT_EQ(page_src(), placeholder_with(L"res:compatibility"));
  EXPECT_TRUE(IsWindowVisible(hwnd()));
}

TEST_F(SetupWndPages, TheSamePageShownTwiceFromTheEngineThreadIsLoadedAndWaitedForTwice) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::int32_t current = -1;
    const auto shown = show_until_closed(plx::mervik::kPageCompatibility,
                                         [&] { current = window()->CurrentPage(); });
    EXPECT_TRUE(shown.shown) << "the page was loaded";
    EXPECT_EQ(current, plx::mervik::kPageCompatibility);
    EXPECT_EQ(shown.answer, plx::mervik::kGuiCancel) << "the engine thread waited for the answer";
  }
}

TEST_F(SetupWndPages, AReloadAfterALanguageChangeBringsTheCurrentPageBackIntoTheNewFrame) {
  ASSERT_NO_FATAL_FAILURE(show_frame_page());
  set_attribute(L"body", "reload_marker", L"");
  constexpr WPARAM kReloadNotification = 14;
  SendMessageW(hwnd(), WM_APP, kReloadNotification, 0);
  EXPECT_FALSE(attribute(L"body", "reload_marker").has_value()) << "the frame page was loaded anew";
  EXPECT_EQ(page_src(), placeholder_with(L"res:progress"));
  EXPECT_EQ(window()->CurrentPage(), plx::mervik::kPageProgress);
}

// The placeholder patch as the frame page's bytes arrive: the current page's URL ("res:intro", 9 characters)
// is written over the start of the text between the quotes after "#page" when it fits.
TEST_F(SetupWndPages, TheCurrentPagesUrlIsWrittenIntoThePlaceholderOnlyWhenItFits) {
  gui([] { SetupGuiShowPage(plx::mervik::kPageIntro); });
  ASSERT_EQ(window()->CurrentPage(), plx::mervik::kPageIntro);
  struct row {
    const char* bytes;
    const char* expected;
  };
  const row rows[] = {
      {"<include #page src=\"         \">", "<include #page src=\"res:intro\">"},           // exactly fits
      {"<include #page src=\"        \">", "<include #page src=\"        \">"},             // one short: untouched
      {"<include #page src=\"            \">", "<include #page src=\"res:intro   \">"},     // the rest stays blank
      {"<include #page src=\"           ", "<include #page src=\"res:intro  "},             // to the data's end
      {"<p src=\"             \">", "<p src=\"             \">"},                           // no "#page"
      {"<p>#page src=\"a\"> <i src=\"          \">", "<p>#page src=\"a\"> <i src=\"          \">"},  // first only
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.bytes);
    std::string bytes = r.bytes;
    for (const wchar_t* uri : {L"res:setup", L"res:other"}) {
      std::string data = bytes;
      gui([&] {
        HL_DATA_LOADED loaded{{window()->GetHwnd(), 0, HLN_DATA_LOADED}, uri, reinterpret_cast<BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()), HLRT_DATA_HTML, 200};
        window()->OnDataLoaded(loaded);
      });
      EXPECT_EQ(data, std::wstring(uri) == L"res:setup" ? std::string(r.expected) : bytes) << "uri " << (uri[4] == L's' ? "res:setup" : "res:other");
    }
  }
}

}  // namespace
