// The result page as a person meets it: the success or error picture drawn from the page's own resources, and
// the result text that takes the focus once, a tenth of a machine second after the page came, announced to
// screen readers for the setup window.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "platform/gui/accessibility/win_events.h"
#include "platform/gui/detail/message_queues.h"
#include "ui/setup/pages/outro/px_behav_outro.h"
#include "ui/setup/tests/pages/outro/outro_page_fixture.h"
#include "ui/window/element_lookup.h"

namespace {

struct focus_event {
  HWND window;
  LONG object_id;
  LONG child_id;
  DWORD time;
};
std::vector<focus_event> g_focus_events;  // GUI thread

void CALLBACK HeardFocus(HWINEVENTHOOK, DWORD, HWND window, LONG object_id, LONG child_id, DWORD, DWORD time) {
  g_focus_events.push_back({window, object_id, child_id, time});
}

class OutroPageLook : public plx::setup_testing::outro_page_test {
 protected:
  // The pixels of the element's box in the window's picture that are mostly green and mostly red.
  struct colours {
    int green = 0;
    int red = 0;
  };
  colours picture_colours(const std::string& name, const wchar_t* id) {
    colours c;
    const plx::platform::picture p = keep_picture(name);
    const std::optional<RECT> where = box(id);
    if (!where) {
      ADD_FAILURE() << "no element to look at";
      return c;
    }
    for (int y = std::max(0, int(where->top)); y < std::min(p.height, int(where->bottom)); ++y)
      for (int x = std::max(0, int(where->left)); x < std::min(p.width, int(where->right)); ++x) {
        const std::uint32_t px = p.at(x, y);
        const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        if (g > r + 60 && g > b + 60) ++c.green;
        if (r > g + 60 && r > b + 60) ++c.red;
      }
    return c;
  }
};

TEST_F(OutroPageLook, ThePictureShowsSuccessOrFailure) {
  const struct {
    const char* name;
    bool failed;
  } rows[] = {{"outro-success", false}, {"outro-failure", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    record_outcome(1, r.failed, 3, r.failed ? 0xA002 : 0);
    colours seen;
    const std::int32_t answer = run_outro([&] {
      seen = picture_colours(r.name, L"succ_img");
      engine_click(L"restart_later");
    });
    EXPECT_EQ(answer, plx::mervik::kGuiNext);
    // A 96-pixel disc is some 6000 pixels; its mark leaves most of them in the disc's colour.
    EXPECT_GT(r.failed ? seen.red : seen.green, 3000);
    EXPECT_EQ(r.failed ? seen.green : seen.red, 0);
  }
}

TEST_F(OutroPageLook, TheResultTextTakesTheFocusOnceAfterATenthOfASecond) {
  HWINEVENTHOOK hook = nullptr;
  gui([&] {
    g_focus_events.clear();
    hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &HeardFocus, GetCurrentProcessId(), 0, 0);
  });
  ASSERT_NE(hook, nullptr);
  record_outcome(1, false, 1, 0);
  const DWORD before = GetTickCount();
  UINT text_uid = 0;
  std::vector<focus_event> heard;
  bool focused = false, timer_left = true;
  const std::int32_t answer = run_outro([&] {
    gui([&] { text_uid = plx::ui::window::UidOf(window()->GetElementById(L"txt2")); });
    const auto text_focus_events = [&] {
      std::vector<focus_event> out;
      gui([&] {
        for (const focus_event& e : g_focus_events)
          if (e.child_id == static_cast<LONG>(text_uid)) out.push_back(e);
      });
      return out;
    };
    EXPECT_TRUE(eventually([&] { return !text_focus_events().empty(); }));
    // Five more periods: a timer that renewed itself would have focused again.
    const ULONGLONG until = GetTickCount64() + 5 * PxBehav_Outro::kFocusDelayMs;
    while (GetTickCount64() < until) Sleep(10);
    heard = text_focus_events();
    gui([&] {
      HELEMENT text = window()->GetElementById(L"txt2");
      UINT state = 0;
      focused = text && HTMLayoutGetElementState(text, &state) == HL_OK && (state & STATE_FOCUS);
      timer_left = false;
      if (const auto queue = plx::platform::detail::thread_queue(window()->GuiThreadId()))
        for (const auto& t : plx::platform::detail::queue_timers(*queue))
          if (t.window == hwnd() && t.period == PxBehav_Outro::kFocusDelayMs) timer_left = true;
    });
    engine_click(L"done");
  });
  gui([&] { UnhookWinEvent(hook); });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].window, hwnd());
  EXPECT_EQ(heard[0].object_id, OBJID_CLIENT);
  EXPECT_GE(heard[0].time - before, PxBehav_Outro::kFocusDelayMs) << "in machine time";
  EXPECT_TRUE(focused);
  EXPECT_FALSE(timer_left);
}

}  // namespace
