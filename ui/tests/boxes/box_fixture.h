// The boxes' test fixture: the window core's fixture on a machine whose seconds pass a thousand times faster
// (a countdown's minute takes a moment), with the pages module as the framework's resource handle (where
// dialogs find their template), and a look at a framework message box while it is open. `show_box` runs
// ShowFrameworkMessageBox on the GUI thread; when the box raises its accessibility focus event (queued to the
// GUI thread and taken by the box's modal loop once the box is shown), `look` runs there with the box, and
// whatever it leaves in `answer` ends the box. Every focus event the GUI thread heard meanwhile is kept.
//
// Thread safety: the test's main thread; `look` runs on the GUI thread inside the box's modal loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/mfc/module_states.h"
#include "platform/windows.h"
#include "tests/support/html_view.h"
#include "tests/support/machine_fixture.h"
#include "ui/dialog/boxes/pxhtm_message_box.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/tests/support/core_fixture.h"

namespace plx::ui_testing {

// What a test sees of an open message box.
struct box_view {
  std::vector<std::wstring> buttons;  // the ids of the visible buttons of "dlg_bottom", in page order
  std::wstring default_button;        // the id of the element carrying "default_button"
  std::wstring icon;                  // "icon" of "image"
  std::wstring title;                 // the text of "title"
  std::wstring window_text;
  std::string text_html;              // the content of "text"
  std::wstring wrapper_style;         // "style" of "text_wrapper"
  RECT window{};
  RECT wrapper{};                     // the border box of "text_wrapper"
  bool topmost = false;
  bool foreground = false;
};

inline box_view look_at(PxHtm_MessageBox& box) {
  using plx::testing::attribute_of;
  box_view v;
  const HWND window = box.GetHwnd();
  HELEMENT root = box.GetElementById(L"0");
  HTMLayoutSelectElementsW(
      root, L"#dlg_bottom button:not([hidden])",
      [](HELEMENT e, LPVOID out) -> BOOL {
        static_cast<std::vector<std::wstring>*>(out)->push_back(attribute_of(e, "id"));
        return FALSE;
      },
      &v.buttons);
  v.default_button = attribute_of(plx::testing::select_one(root, L"[default_button]"), "id");
  v.icon = attribute_of(box.GetElementById("image"), "icon");
  v.title = plx::testing::text_of(box.GetElementById("title"));
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  v.window_text = text;
  v.text_html = plx::testing::html_of(box.GetElementById("text"), false);
  HELEMENT wrapper = box.GetElementById("text_wrapper");
  v.wrapper_style = attribute_of(wrapper, "style");
  v.wrapper = plx::testing::box_of(wrapper);
  GetWindowRect(window, &v.window);
  v.topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  v.foreground = GetForegroundWindow() == window;
  return v;
}

// A focus event the GUI thread heard.
struct focus_event {
  HWND window;
  LONG object;
  LONG child;
  bool operator==(const focus_event&) const = default;
};

class box_test : public core_test_on<plx::testing::scaled_machine_test> {
 protected:
  void SetUp() override {
    core_test_on::SetUp();
    AfxSetResourceHandle(BaseResourceModule().Get());
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    core_test_on::TearDown();
  }
  // ShowFrameworkMessageBox's result; `look` sees the box once it is shown.
  int show_box(LPCWSTR text, UINT type, UINT default_button, bool countdown,
               std::function<void(PxHtm_MessageBox& box, std::optional<int>& answer)> look) {
    int result = -100;
    on_gui([&] {
      state s;
      s.look = std::move(look);
      current_ = &s;
      const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &heard,
                                                 GetCurrentProcessId(), GetCurrentThreadId(), 0);
      result = ShowFrameworkMessageBox(text, type, nullptr, default_button, countdown, nullptr);
      UnhookWinEvent(hook);
      current_ = nullptr;
      focus_events_ = std::move(s.events);
    });
    return result;
  }
  // The focus events of the last show_box.
  const std::vector<focus_event>& focus_events() const { return focus_events_; }

 private:
  struct state {
    std::function<void(PxHtm_MessageBox&, std::optional<int>&)> look;
    std::vector<focus_event> events;
    bool looked = false;
  };
  static void CALLBACK heard(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    state* s = current_;
    if (!s) return;
    s->events.push_back(focus_event{window, object, child});
    auto* box = dynamic_cast<PxHtm_MessageBox*>(PxHtm_Base::FromHwnd(window));
    if (!box || s->looked) return;
    s->looked = true;
    std::optional<int> answer;
    if (s->look) s->look(*box, answer);
    if (answer) box->EndDialog(*answer);
  }
  static inline state* current_ = nullptr;
  std::vector<focus_event> focus_events_;
};

}  // namespace plx::ui_testing
