// The owned window passes up what belongs to the window that embeds the page: Tab (when the parent takes
// it), Alt+F4 as WM_CLOSE, element commands and the page notification with the parent's answer, the
// application's messages WM_APP+1..+11 with 0; it asks for arrows and Tab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/tests/support/core_fixture.h"

namespace {

using plx::ui_testing::core_test;

// The embedding window: it records the messages it gets from the owned window and answers 77 to them.
class parent_window : public CWnd {
 public:
  std::vector<UINT> heard;
  bool takes_tab = true;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_CLOSE || message == WM_KEYDOWN || message == WM_USER + 100 ||
        (message >= WM_APP && message <= WM_APP + 12)) {
      heard.push_back(message);
      if (message == WM_KEYDOWN) return takes_tab ? 1 : 0;
      return message == WM_CLOSE ? 0 : 77;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

struct message_case {
  UINT message;
  WPARAM wparam;
  LRESULT result;
  std::vector<UINT> parent_hears;
};

class owned_window_test : public core_test {};

TEST_F(owned_window_test, MessagesForTheParentGoUp) {
  const message_case cases[] = {
      {WM_USER + 100, 1, 77, {WM_USER + 100}},
      {WM_APP, 14, 77, {WM_APP}},
      {WM_APP + 1, 0, 0, {WM_APP + 1}},
      {WM_APP + 11, 0, 0, {WM_APP + 11}},
      {WM_APP + 12, 0, 0, {}},
      {WM_SYSKEYDOWN, VK_F4, 0, {WM_CLOSE}},
      {WM_KEYDOWN, VK_TAB, 0, {WM_KEYDOWN}},
      {WM_GETDLGCODE, VK_TAB, 3, {}},
      {WM_GETDLGCODE, VK_LEFT, 3, {}},
  };
  on_gui([&] {
    parent_window parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    {
      PxHtm_Base core;
      ASSERT_EQ(core.Attach(L"IDR_HTM_WINDOW_SIZED", nullptr, true, parent.GetSafeHwnd()), 0u);
      const HWND owned = core.GetHwnd();
      for (const message_case& c : cases) {
        parent.heard.clear();
        EXPECT_EQ(::SendMessageW(owned, c.message, c.wparam, 0), c.result) << c.message;
        EXPECT_EQ(parent.heard, c.parent_hears) << c.message;
      }
      // A Tab the parent does not take goes on to the page.
      parent.takes_tab = false;
      parent.heard.clear();
      ::SendMessageW(owned, WM_KEYDOWN, VK_TAB, 0);
      EXPECT_EQ(parent.heard, std::vector<UINT>{WM_KEYDOWN});
    }
    parent.DestroyWindow();
  });
}

}  // namespace
