// The setup window under test: the running GUI's SetupWnd on a machine with a chosen display, calls run on
// its GUI thread (where its elements live), the elements of its pages read and changed there, the behaviour
// events the window's pages raise recorded there, and its picture kept for a person to look at.
//
// Thread safety: the test's thread is the engine thread; everything that touches the window's elements runs
// on the GUI thread through gui(), which waits for it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/detail/session_windows.h"
#include "platform/gui/inspection/window_pictures.h"
#include "engine/gui/setup_gui_bridge.h"
#include "platform/htmlayout.h"
#include "tests/support/screen_fixture.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"
#include "ui/setup/window/setup_wnd.h"

namespace plx::setup_testing {

// Bounds only a GUI thread that hangs (machine milliseconds); nothing waits for it to pass.
inline constexpr DWORD k_gui_wait = 120000;

struct display_case {
  int width = 1366;
  int height = 768;
  int dpi = 96;
};

class setup_window_test : public setup_gui_test {
 protected:
  // Override for another screen.
  virtual display_case display() const { return {}; }

  platform::machine_profile profile() const override {
    platform::machine_profile p;
    const display_case d = display();
    plx::testing::small_display(p, d.width, d.height);
    p.document["display"]["dpi"] = d.dpi;
    return p;
  }

  void SetUp() override {
    setup_gui_test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(start_gui());
    ASSERT_NE(window(), nullptr);
    ASSERT_NE(hwnd(), nullptr);
  }

  static HWND hwnd() { return window_handle(); }

  // Puts the frame page on screen without blocking the engine thread: the progress page of a run whose
  // progress shows in the dialog (so the window stays visible); its page-shown signal is taken.
  void show_frame_page() {
    storage.progress_type = 1;
    ASSERT_EQ(plx::mervik::SetupGuiShowPage(plx::mervik::kPageProgress), 0);
    ASSERT_EQ(WaitForSingleObject(window()->PageShownEvent(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(IsWindowVisible(hwnd()));
  }
  // Runs `call` on the GUI thread and waits for its end.
  static void gui(const std::function<void()>& call) { ASSERT_TRUE(on_gui(call)) << "no GUI thread ran the call"; }

  // The element's attribute; nullopt without the element or the attribute.
  std::optional<std::wstring> attribute(const wchar_t* id, const char* name) {
    std::optional<std::wstring> value;
    gui([&] {
      LPCWSTR text = nullptr;
      if (HELEMENT e = window()->GetElementById(id); e && HTMLayoutGetAttributeByName(e, name, &text) == HL_OK && text)
        value = text;
    });
    return value;
  }
  // null removes the attribute.
  void set_attribute(const wchar_t* id, const char* name, const wchar_t* value) {
    gui([&] {
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutSetAttributeByName(e, name, value);
    });
  }
  std::wstring style(const wchar_t* id, const char* name) {
    std::wstring value;
    gui([&] {
      if (HELEMENT e = window()->GetElementById(id))
        HTMLayoutGetStyleAttribute(
            e, name, [](LPCWSTR text, UINT length, LPVOID out) { static_cast<std::wstring*>(out)->assign(text, length); },
            &value);
    });
    return value;
  }
  void set_style(const wchar_t* id, const char* name, const wchar_t* value) {
    gui([&] {
      if (HELEMENT e = window()->GetElementById(id)) {
        HTMLayoutSetStyleAttribute(e, name, value);
        HTMLayoutUpdateElement(e, TRUE);
      }
    });
  }
  // The element's border box in the window's view; nullopt without the element.
  std::optional<RECT> box(const wchar_t* id) {
    std::optional<RECT> where;
    gui([&] {
      RECT r{};
      if (HELEMENT e = window()->GetElementById(id);
          e && HTMLayoutGetElementLocation(e, &r, HL_VIEW_RELATIVE | HL_BORDER_BOX) == HL_OK)
        where = r;
    });
    return where;
  }
  // The close request as the engine's event routing sends it.
  LRESULT send_close_request() const { return SendMessageW(hwnd(), plx::mervik::kSetupCloseRequest, 0, 0); }
  RECT window_rect() const {
    RECT r{};
    GetWindowRect(hwnd(), &r);
    return r;
  }

  // Whether `condition` holds within `machine_ms` machine milliseconds, and never less than two real minutes
  // (looked at again every 10): a hurried clock must not shorten the wait below what a loaded machine needs.
  static bool eventually(const std::function<bool()>& condition, DWORD machine_ms = k_gui_wait) {
    const ULONGLONG deadline = GetTickCount64() + machine_ms;
    const auto real_deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
      if (GetTickCount64() >= deadline && std::chrono::steady_clock::now() >= real_deadline) return false;
      Sleep(10);
    }
    return true;
  }

  // Records the button clicks that reach the frame page's "close", "help" and "next" from now on, before
  // the window's own handling (which runs a command named by the id) sees them.
  void record_clicks() {
    gui([this] {
      for (const wchar_t* id : {L"close", L"help", L"next"})
        if (HELEMENT e = window()->GetElementById(id))
          HTMLayoutAttachEventHandler(e, &setup_window_test::on_event, this, HANDLE_BEHAVIOR_EVENT);
    });
  }
  // The clicks recorded once a click posted now to "next" has arrived: every click posted before it has.
  std::vector<std::wstring> clicks_so_far() {
    gui([this] {
      if (HELEMENT next = window()->GetElementById(L"next")) HTMLayoutPostEvent(next, BUTTON_CLICK, next, 0);
    });
    std::vector<std::wstring> seen;
    const bool arrived = eventually([&] {
      gui([&] { seen = clicks_; });
      return !seen.empty() && seen.back() == L"next";
    });
    if (!arrived) {
      ADD_FAILURE() << "the marker click did not arrive";
      return seen;
    }
    seen.pop_back();
    gui([this] { clicks_.clear(); });
    return seen;
  }

  // The setup window's taskbar record as the machine publishes it.
  plx::platform::detail::session_window taskbar_record() {
    for (const auto& w : plx::platform::detail::published_windows())
      if (w.pid == GetCurrentProcessId() && w.owner_handle == hwnd()) return w;
    ADD_FAILURE() << "the setup window is not published";
    return {};
  }
  // Waits until the window made its taskbar list (at the button's first announcement).
  void wait_for_taskbar_list() {
    ASSERT_TRUE(eventually([&] {
      bool made = false;
      gui([&] { made = window()->TaskbarList() != nullptr; });
      return made;
    }));
  }

  // Writes the window's picture into the machine's root (and, with PLX_KEEP_UI_PEER_PICTURE, beside that
  // path for a person) and answers it.
  plx::platform::picture keep_picture(const std::string& name) {
    plx::platform::picture p;
    EXPECT_EQ(plx::platform::window_picture(hwnd(), p), plx::platform::picture_status::ok);
    const std::filesystem::path file = machine().root() / (name + ".png");
    EXPECT_TRUE(plx::platform::write_png(p, file));
    if (const char* keep = std::getenv("PLX_KEEP_UI_PEER_PICTURE"))
      std::filesystem::copy_file(file, std::string(keep) + "-" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    return p;
  }

 private:
  static BOOL CALLBACK on_event(LPVOID tag, HELEMENT element, UINT group, LPVOID params) {
    if (group != HANDLE_BEHAVIOR_EVENT) return FALSE;
    const auto* event = static_cast<const HL_BEHAVIOR_EVENT_PARAMS*>(params);
    // The bubbling phase at the clicked element itself: once per click.
    if (event->code != BUTTON_CLICK || event->target != element) return FALSE;
    LPCWSTR id = nullptr;
    HTMLayoutGetAttributeByName(event->target, "id", &id);
    static_cast<setup_window_test*>(tag)->clicks_.push_back(id ? id : L"");
    return FALSE;
  }

  std::vector<std::wstring> clicks_;  // GUI thread only
};

}  // namespace plx::setup_testing
