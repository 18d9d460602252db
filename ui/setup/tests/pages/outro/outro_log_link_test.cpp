// The result page's two ways to the setup log: the "View setup log" button of a failure the flow's text tells,
// and the inline link of a failed installation's error line. Each asks the setup window for the log viewer
// (WM_APP+1001), which shows over the page, and leaves the page waiting for its answer once it is closed.
#include <atomic>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "platform/gui/inspection/remote_input.h"
#include "ui/setup/tests/dialogs/log_viewer/log_viewer_fixture.h"
#include "ui/setup/tests/pages/outro/outro_page_fixture.h"

namespace {

// The setup window's procedure, wrapped to count the log viewer requests that reach it.
std::atomic<int> g_viewer_requests{0};
WNDPROC g_window_procedure = nullptr;

LRESULT CALLBACK CountViewerRequests(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == plx::mervik::kSetupLogViewer) ++g_viewer_requests;
  return CallWindowProcW(g_window_procedure, window, message, wparam, lparam);
}

class OutroLogLink : public plx::setup_testing::outro_page_test {
 protected:
  // The open log viewer's window, once its page has completed (null when none came).
  HWND viewer_window() {
    HWND found = nullptr;
    eventually([&] {
      gui([&] {
        if (const auto viewer = plx::setup_testing::detail::find_viewer()) found = viewer->first;
      });
      return found != nullptr;
    });
    return found;
  }
  // The click of the link, posted: the viewer it opens runs its modal loop on the GUI thread.
  void post_click(const wchar_t* id) {
    gui([&] {
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutPostEvent(e, BUTTON_CLICK, e, 0);
    });
  }
  void SetUp() override {
    outro_page_test::SetUp();
    if (HasFatalFailure()) return;
    g_viewer_requests = 0;
    gui([this] {
      g_window_procedure = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountViewerRequests)));
    });
  }
  void TearDown() override {
    if (g_window_procedure && hwnd())
      gui([this] { SetWindowLongPtrW(hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_window_procedure)); });
    g_window_procedure = nullptr;
    outro_page_test::TearDown();
  }
};

TEST_F(OutroLogLink, EachLinkAsksForTheViewerAndThePageStaysUnanswered) {
  struct row {
    const char* name;
    std::int32_t install_type;
    std::uint32_t code;
    const wchar_t* link;
    bool by_person;  // the machine's mouse road (the inline link is a span the sheet makes clickable)
  };
  const row rows[] = {
      {"button of a failed update", 2, 0xA002, L"txt6", false},
      {"inline link of a failed installation, clicked by the engine", 1, 0xA001, L"setup_log", false},
      {"inline link of a failed installation, clicked by a person", 1, 0xA001, L"setup_log", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    record_outcome(r.install_type, true, 1, r.code);
    g_viewer_requests = 0;
    bool link_shown = false, viewer_shown = false, answered_after_link = true;
    int requests = -1;
    std::optional<std::wstring> link_class;
    const std::int32_t answer = run_outro([&] {
      link_shown = shown(r.link);
      link_class = attribute(L"txt6", "class");
      if (r.by_person) {
        person_click(r.link);
      } else {
        post_click(r.link);
      }
      const HWND viewer = viewer_window();
      viewer_shown = viewer != nullptr;
      requests = g_viewer_requests.load();
      if (viewer) {
        EXPECT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(viewer, "{ESC}")));
        EXPECT_TRUE(eventually([&] { return !IsWindow(viewer); })) << "Esc closes the viewer";
      }
      answered_after_link = answer_event_set() || frame_answer() != 0;
      engine_click(L"done");
    });
    EXPECT_TRUE(link_shown);
    EXPECT_TRUE(viewer_shown);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(answered_after_link) << "the log leaves the page waiting";
    EXPECT_EQ(answer, plx::mervik::kGuiNext) << "done answered the page afterwards";
    EXPECT_EQ(link_class, L"px_button_grey") << "the Dorad brand's log button";
  }
}

}  // namespace
