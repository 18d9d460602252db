// A look at the setup's message box while it is open, for tests whose engine thread waits for it: the box is
// asked for on an engine thread of its own (`box_request`), and the test's thread waits until the box has
// completed its page, then reads what the box shows (`look_at_open_box`), pictures it and presses its buttons
// and keys through the machine's input road (the session's foreground window, then SendInput).
//
// The box's page is read on the GUI thread (through the GUI fixture's runner); marks on other windows' pages
// are asked of their HTML views' own inspectors, as `machine dump` asks them.
//
// Thread safety: the test's thread; the probe's reading runs on the GUI thread while the test's thread waits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "platform/gui/inspection/remote_input.h"
#include "platform/gui/inspection/window_inspectors.h"
#include "platform/gui/inspection/window_pictures.h"
#include "platform/windows.h"
#include "tests/support/gui_thread.h"
#include "tests/support/html_view.h"

namespace plx::setup_testing {

// Bounds of the waits, in machine milliseconds: far beyond what a loaded machine takes.
inline constexpr DWORD k_box_wait_ms = 120000;
inline constexpr DWORD k_box_poll_ms = 10;

// An engine thread asking for one box (or whatever `ask` does) and keeping its answer. The thread owns its
// state: a test that fails while the box is still open leaves it to the fixture's stop of the GUI.
class box_request {
 public:
  explicit box_request(std::function<std::int32_t()> ask) : state_(std::make_shared<state>()) {
    state_->ask = std::move(ask);
    auto* held = new std::shared_ptr<state>(state_);
    thread_ = CreateThread(nullptr, 0, &box_request::run, held, 0, nullptr);
    if (!thread_) delete held;
  }
  box_request(const box_request&) = delete;
  box_request& operator=(const box_request&) = delete;
  ~box_request() {
    if (!thread_) return;
    EXPECT_EQ(WaitForSingleObject(thread_, k_box_wait_ms), WAIT_OBJECT_0) << "the box is still open";
    CloseHandle(thread_);
  }

  // The answer once the thread has ended within `machine_ms`; nullopt while it still waits.
  std::optional<std::int32_t> answer(DWORD machine_ms = k_box_wait_ms) {
    if (!thread_ || WaitForSingleObject(thread_, machine_ms) != WAIT_OBJECT_0) return std::nullopt;
    return state_->answer;
  }

 private:
  struct state {
    std::function<std::int32_t()> ask;
    std::int32_t answer = -1;
  };
  static DWORD WINAPI run(LPVOID param) {
    const std::unique_ptr<std::shared_ptr<state>> held(static_cast<std::shared_ptr<state>*>(param));
    (*held)->answer = (*held)->ask();
    return 0;
  }

  std::shared_ptr<state> state_;
  HANDLE thread_ = nullptr;
};

// What the open box shows.
struct open_box {
  HWND window = nullptr;
  std::vector<std::wstring> buttons;  // the ids of the visible buttons of "dlg_bottom", in page order
  std::wstring focused;               // the id of the button with the focus state
  std::map<std::wstring, std::wstring> button_texts;  // every button of "dlg_bottom" by id
  std::wstring title;
  std::wstring text;
  std::string text_small_html;  // the content of "text_small"
  std::wstring text_small_role;
  std::wstring text_small_hidden;
  std::wstring close_acc_text;
  std::wstring body_brand;
  std::wstring body_edition;
  RECT content{};  // the border box of "body", view coordinates
  RECT window_rect{};
  bool topmost = false;
  std::map<std::wstring, RECT> boxes;  // the border boxes of the buttons and "close", view coordinates
};

namespace detail {

inline open_box read_box(HWND window) {
  using plx::testing::attribute_of;
  open_box v;
  v.window = window;
  HELEMENT root = plx::testing::root_of(window);
  if (!root) return v;
  HTMLayoutSelectElementsW(
      root, L"#dlg_bottom button",
      [](HELEMENT e, LPVOID out) -> BOOL {
        auto& box = *static_cast<open_box*>(out);
        const std::wstring id = attribute_of(e, "id");
        box.button_texts[id] = plx::testing::text_of(e);
        box.boxes[id] = plx::testing::box_of(e);
        if (attribute_of(e, "hidden") == L"<none>") box.buttons.push_back(id);
        if (plx::testing::state_of(e) & STATE_FOCUS) box.focused = id;
        return FALSE;
      },
      &v);
  v.title = plx::testing::text_of(plx::testing::by_id(root, L"title"));
  v.text = plx::testing::text_of(plx::testing::by_id(root, L"text"));
  HELEMENT small_text = plx::testing::by_id(root, L"text_small");
  v.text_small_html = plx::testing::html_of(small_text, false);
  v.text_small_role = attribute_of(small_text, "role");
  v.text_small_hidden = attribute_of(small_text, "hidden");
  HELEMENT close = plx::testing::by_id(root, L"close");
  v.close_acc_text = attribute_of(close, "acc_text");
  v.boxes[L"close"] = plx::testing::box_of(close);
  HELEMENT body = plx::testing::by_id(root, L"body");
  v.body_brand = attribute_of(body, "brand");
  v.body_edition = attribute_of(body, "edition");
  v.content = plx::testing::box_of(body);
  GetWindowRect(window, &v.window_rect);
  v.topmost = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  return v;
}

}  // namespace detail

// Runs a call on the GUI thread and waits for its end (the GUI fixture's on_gui); false without a GUI.
using gui_runner = std::function<bool(const std::function<void()>&)>;

// Waits until `window`'s open message box has completed its page (one of its buttons has the focus) and reads
// it on the GUI thread; nullopt when no box completed within the bound.
inline std::optional<open_box> look_at_open_box(const plx::mervik::ISetupWindowState& window,
                                                const gui_runner& on_gui, DWORD machine_ms = k_box_wait_ms) {
  // Looked at again every few machine milliseconds: nothing the test's thread receives tells when the box is
  // ready, and the bound only ends a test whose box never comes.
  const ULONGLONG deadline = GetTickCount64() + machine_ms;
  for (;;) {
    std::optional<open_box> seen;
    const HWND box = window.ModalDialog();
    if (box && on_gui([&] {
          if (IsWindow(box) && IsWindowVisible(box)) seen = detail::read_box(box);
        }) &&
        seen && !seen->focused.empty())
      return seen;
    if (GetTickCount64() >= deadline) return std::nullopt;
    Sleep(k_box_poll_ms);
  }
}

// Whether the first element matching `selector` in `window`'s view (frames included) exists, asked of the
// view's own inspector on its thread.
inline bool view_has(HWND window, const std::wstring& selector) {
  RECT where{};
  return plx::platform::detail::locate_in_window(window, selector, where) ==
         plx::platform::detail::inspection_result::ok;
}

// Whether the input road took the input: "busy" only says that the box's thread did not take the road's call
// within its bound on a loaded machine; the call stays queued and the input enters when the thread gets to it.
inline bool input_taken(plx::platform::detail::frame_status status) {
  return status == plx::platform::detail::frame_status::ok || status == plx::platform::detail::frame_status::busy;
}

// A person's click in the middle of the box's button `id`.
inline bool press_button(const open_box& box, const std::wstring& id) {
  const auto at = box.boxes.find(id);
  if (at == box.boxes.end()) return false;
  const RECT& r = at->second;
  return input_taken(plx::platform::detail::deliver_click(box.window, (r.left + r.right) / 2, (r.top + r.bottom) / 2,
                                                          plx::platform::detail::input_action::click));
}

// Keys typed into the box (the machine's key text: "{ESC}", "{ENTER}").
inline bool type_keys(const open_box& box, const char* keys) {
  return input_taken(plx::platform::detail::deliver_keys(box.window, keys));
}

// The box's picture as a PNG in `folder` (named `name`), kept in $PLX_KEEP_SETUP_PICTURES too when set;
// the picture for the test to check.
inline plx::platform::picture picture_box(const open_box& box, const std::filesystem::path& folder,
                                          const std::string& name) {
  plx::platform::picture p;
  EXPECT_EQ(plx::platform::window_picture(box.window, p), plx::platform::picture_status::ok) << name;
  const std::filesystem::path file = folder / (name + ".png");
  EXPECT_TRUE(plx::platform::write_png(p, file)) << file;
  if (const char* keep = std::getenv("PLX_KEEP_SETUP_PICTURES"))
    std::filesystem::copy_file(file, std::filesystem::path(keep) / (name + ".png"),
                               std::filesystem::copy_options::overwrite_existing);
  return p;
}

}  // namespace plx::setup_testing
