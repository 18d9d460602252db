// Key texts and the input another process gives a window.
#include "platform/gui/inspection/remote_input.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>
#include <functional>
#include <memory>

#include "platform/gui/detail/message_queues.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/windows/window_focus.h"
#include "platform/gui/windows/window_foreground.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/gui/windows/window_input.h"
#include "platform/machine/machine.h"
#include "platform/machine/time/time.h"

namespace plx::platform::detail {

namespace {

// A person's input waits for the window's thread this long in real time.
constexpr DWORD k_answer_ms = 5000;

// A key as named between braces. Names are compared exactly, so {enter} does not parse; the
// function keys and {+} are worked out in parse_key_text instead.
struct named_key {
  const char* name;
  BYTE vk;
};

constexpr named_key k_named[] = {
    {"ENTER", VK_RETURN}, {"ESC", VK_ESCAPE}, {"TAB", VK_TAB},   {"ALT", VK_MENU},    {"BACKSPACE", VK_BACK},
    {"SPACE", VK_SPACE},  {"LEFT", VK_LEFT},  {"RIGHT", VK_RIGHT}, {"UP", VK_UP},      {"DOWN", VK_DOWN},
};

// The key and whether it needs Shift, for a character the US layout types; vk 0 for none.
std::pair<BYTE, bool> key_of(char c) {
  // A letter's virtual key is its upper-case ASCII code: 'a' gives 0x41 without Shift, 'A' gives
  // 0x41 with it.
  if (c >= 'a' && c <= 'z') return {static_cast<BYTE>(c - 'a' + 'A'), false};
  if (c >= 'A' && c <= 'Z') return {static_cast<BYTE>(c), true};
  if (c >= '0' && c <= '9') return {static_cast<BYTE>(c), false};
  if (c == ' ') return {VK_SPACE, false};
  // The position of each character is the digit it shares a key with: '@' is at index 2, so it
  // becomes Shift and '2'.
  static constexpr char k_shifted[] = ")!@#$%^&*(";
  // strchr also finds the terminating zero, so a zero character has to be ruled out by `c`.
  if (const char* at = std::strchr(k_shifted, c); at && c) return {static_cast<BYTE>('0' + (at - k_shifted)), true};
  return {0, false};
}

// Shift goes down before the key and up after it, so each key leaves Shift released and the next
// one starts fresh.
void press(std::vector<key_stroke>& out, BYTE vk, bool shift) {
  if (shift) out.push_back({VK_SHIFT, false});
  out.push_back({vk, false});
  out.push_back({vk, true});
  if (shift) out.push_back({VK_SHIFT, true});
}

// Runs `enter` on the window's thread once its top-level window is in front.
frame_status in_front(HWND window, std::function<void()> enter) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w) return frame_status::no_window;
  if (!IsWindowVisible(window)) return frame_status::not_visible;
  if (w->desktop != input_desktop_id()) return frame_status::not_input_desktop;
  // Owned jointly with the closure, so the flag stays valid even if the closure runs after the
  // wait here has ended.
  auto done = std::make_shared<std::atomic<bool>>(false);
  const bool ran = run_on_thread(
      w->thread,
      [window, enter = std::move(enter), done] {
        // Looked up again on the window's thread, since the window may have gone after the checks
        // above. `done` then stays false and the caller gets busy.
        const HWND top = root_of(window);
        if (!top) return;
        // The session's interactive user brings any window to the front.
        take_foreground(top);
        place_in_z_order(top, nullptr, false, true);
        const std::optional<created_window> t = find_created_window(top);
        // A child can belong to another thread than its top-level window. Activation is done only
        // when this thread owns the top-level window; the input enters in both cases.
        if (t && t->thread == GetCurrentThreadId()) activate_window(top, WA_ACTIVE);
        enter();
        done->store(true);
      },
      machine_ms_for_real(k_answer_ms));
  // Having run is not enough for ok: the closure must also have got past the root lookup and
  // finished `enter`.
  return ran && done->load() ? frame_status::ok : frame_status::busy;
}

}  // namespace

// One pass over the text, with `shift` pending from a `+` until the next key uses it up. "+a{F1}"
// gives Shift down, A down, A up, Shift up, F1 down, F1 up. An empty text gives an empty list, not
// nullopt.
std::optional<std::vector<key_stroke>> parse_key_text(std::string_view text) {
  std::vector<key_stroke> out;
  bool shift = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      if (shift) return std::nullopt;
      shift = true;
      continue;
    }
    BYTE vk = 0;
    bool needs_shift = false;
    if (c == '{') {
      const std::size_t end = text.find('}', i + 2);  // "{}}" is no key: a name has a letter at least
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view name = text.substr(i + 1, end - i - 1);
      // Left on the closing brace; the loop's own step moves past it.
      i = end;
      if (name == "+") {
        vk = 0xBB;  // the US layout's "=+" key
        needs_shift = true;
      } else if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        // A character that is no digit puts n out of range for good: "F1x" ends at 99, "Fx1" at
        // 991, and both are refused below.
        for (char d : name.substr(1)) n = d >= '0' && d <= '9' ? n * 10 + (d - '0') : 99;
        if (n < 1 || n > 12) return std::nullopt;
        // F1 is 0x70 and F12 is 0x7B, in one run.
        vk = static_cast<BYTE>(0x6F + n);
      } else {
        for (const named_key& k : k_named) {
          if (name == k.name) vk = k.vk;
        }
      }
    } else {
      std::tie(vk, needs_shift) = key_of(c);
    }
    // Unknown names and characters both end here with vk 0. One of them refuses the whole text, so
    // no part of it is typed.
    if (!vk) return std::nullopt;
    // A held Shift and a needed one merge: "+A" presses Shift once, as "A" does.
    press(out, vk, shift || needs_shift);
    shift = false;
  }
  if (shift) return std::nullopt;  // Shift over nothing
  return out;
}

frame_status deliver_click(HWND window, int x, int y, input_action action) {
  if (!find_created_window(window)) return frame_status::no_window;
  POINT at{x, y};
  // The point is turned into screen coordinates here, before the window is brought to the front,
  // and the closure uses that fixed point.
  if (!ClientToScreen(window, &at)) return frame_status::no_window;
  return in_front(window, [at, action] {
    // The events below carry no coordinates, so the cursor must be at the point before they are
    // sent.
    SetCursorPos(at.x, at.y);
    const bool right = action == input_action::right_click;
    const DWORD down = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    const DWORD up = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    // Stamped a millisecond apart, so that a double click is one whatever the machine's load.
    const DWORD now = GetTickCount();
    std::vector<INPUT> events;
    const int clicks = action == input_action::double_click ? 2 : 1;
    for (int n = 0; n < clicks; ++n) {
      for (DWORD flags : {down, up}) {
        INPUT e{};
        e.type = INPUT_MOUSE;
        e.mi.dwFlags = flags;
        // The count of events so far is the offset: a double click is stamped now, now + 1, now +
        // 2 and now + 3.
        e.mi.time = now + static_cast<DWORD>(events.size());
        events.push_back(e);
      }
    }
    SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
  });
}

frame_status deliver_keys(HWND window, std::string_view text) {
  // Parsed before anything else, so a malformed text leaves the foreground window alone and gives
  // bad_keys even for a handle that names no window.
  const std::optional<std::vector<key_stroke>> strokes = parse_key_text(text);
  if (!strokes) return frame_status::bad_keys;
  return in_front(window, [strokes = *strokes] {
    std::vector<INPUT> events;
    const DWORD now = GetTickCount();
    for (const key_stroke& k : strokes) {
      INPUT e{};
      e.type = INPUT_KEYBOARD;
      e.ki.wVk = k.vk;
      e.ki.dwFlags = k.up ? KEYEVENTF_KEYUP : 0;
      e.ki.time = now;
      events.push_back(e);
    }
    SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
  });
}

}  // namespace plx::platform::detail
