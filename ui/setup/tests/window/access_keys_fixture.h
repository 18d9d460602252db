// The access-key hints under test: the running setup window over a stand-in engine module whose string table
// holds the labels the cases choose keys from (64001 "Next", 64002 "New", 64003 "No", 64004 a Cyrillic word,
// 64005 "Apply"), the frame's body filled with a case's markup, a person's keys through the machine's input,
// the behaviour's switches read on the GUI thread, and the window's picture read at a view point.
//
// Thread safety: the test's thread is the engine thread; elements and switches are read on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/inspection/remote_input.h"
#include "tests/support/gui_input.h"
#include "ui/behaviors/access_keys.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace plx::setup_testing {

struct hint_switches {
  bool active = false;
  bool toggle = false;
  bool visible = false;
};

class access_keys_test : public frame_page_test {
 protected:
  void install_engine() override {
    link_into_engine_folder(PLX_MERVIK_KEYS_DLL, "Mervik.dll");
    link_into_engine_folder(PLX_HTMLAYOUT_DLL, "HTMLayout.dll");
  }

  // The frame page on screen with its body holding `markup` alone (the frame's behaviour unbound, so that
  // "close" asks nothing).
  void show_markup(const std::string& markup) {
    if (!frame_shown_) {
      show_frame_page();
      if (::testing::Test::HasFatalFailure()) return;
      set_style(L"body", "behavior", L"none");
      frame_shown_ = true;
    }
    gui([&] {
      HELEMENT body = window()->GetElementById(L"body");
      ASSERT_NE(body, nullptr);
      ASSERT_EQ(HTMLayoutSetElementHtml(body, reinterpret_cast<const BYTE*>(markup.data()),
                                        static_cast<DWORD>(markup.size()), HL_REPLACE_CONTENT),
                HL_OK);
      HTMLayoutUpdateElement(body, TRUE);
    });
  }

  static accesskeys* hints() { return dynamic_cast<accesskeys*>(app()->FindBehaviour("accesskeys")); }
  hint_switches switches() {
    hint_switches s;
    gui([&] {
      const accesskeys* h = hints();
      ASSERT_NE(h, nullptr);
      s = {h->active, h->toggle, h->visible};
    });
    return s;
  }
  bool eventually_switches(bool active, bool visible) {
    return eventually([&] {
      const hint_switches s = switches();
      return s.active == active && s.visible == visible;
    });
  }

  // A person's keys: the window is brought to the front, then the presses and releases enter.
  void keys(std::vector<INPUT> events) {
    ASSERT_TRUE(input_taken(plx::platform::detail::deliver_keys(hwnd(), "")));
    ASSERT_EQ(SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)), events.size());
  }
  void tap_alt() { keys({plx::testing::key(VK_MENU), plx::testing::key(VK_MENU, true)}); }
  void tap(BYTE vk) { keys({plx::testing::key(vk), plx::testing::key(vk, true)}); }
  void alt_with(BYTE vk) {
    keys({plx::testing::key(VK_MENU), plx::testing::key(vk), plx::testing::key(vk, true),
          plx::testing::key(VK_MENU, true)});
  }
  // Alt tapped, and the keys assigned.
  void assign_keys() {
    tap_alt();
    ASSERT_TRUE(eventually([&] { return switches().active; })) << "Alt assigned no keys";
  }

  std::wstring key_of(const wchar_t* id) { return attribute(id, "accesskey").value_or(L"<none>"); }

  // The window's picture as COLORREFs at view points: the view is the window's client area.
  struct view_picture {
    platform::picture picture;
    POINT client_origin{};  // in the picture
    COLORREF at(int x, int y) const {
      const int px = x + client_origin.x, py = y + client_origin.y;
      if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) return CLR_INVALID;
      const std::uint32_t argb = picture.at(px, py);
      return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
    }
  };
  view_picture picture_of_view(const std::string& name) {
    view_picture v;
    v.picture = keep_picture(name);
    POINT origin{0, 0};
    ClientToScreen(hwnd(), &origin);
    const RECT window = window_rect();
    v.client_origin = {origin.x - window.left, origin.y - window.top};
    return v;
  }

  // Records the button clicks that reach the elements `ids` from now on (the bubbling phase at the element).
  void record_clicks_of(const std::vector<std::wstring>& ids) {
    gui([&] {
      for (const std::wstring& id : ids)
        if (HELEMENT e = window()->GetElementById(id.c_str()))
          HTMLayoutAttachEventHandler(e, &access_keys_test::on_click, this, HANDLE_BEHAVIOR_EVENT);
    });
  }
  std::vector<std::wstring> recorded_clicks() {
    std::vector<std::wstring> seen;
    gui([&] { seen = clicks_; });
    return seen;
  }

 private:
  static BOOL CALLBACK on_click(LPVOID tag, HELEMENT element, UINT group, LPVOID params) {
    const auto* event = static_cast<const HL_BEHAVIOR_EVENT_PARAMS*>(params);
    if (group != HANDLE_BEHAVIOR_EVENT || event->code != BUTTON_CLICK || event->target != element) return FALSE;
    static_cast<access_keys_test*>(tag)->clicks_.push_back(plx::ui::window::AttributeText(element, "id"));
    return FALSE;
  }

  bool frame_shown_ = false;
  std::vector<std::wstring> clicks_;  // GUI thread only
};

}  // namespace plx::setup_testing
