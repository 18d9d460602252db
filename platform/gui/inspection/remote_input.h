// Input that another process (`machine click`, `machine key`) gives a window of this process: the window's
// top-level window is made the session's foreground window, as the session's interactive user may, then
// the machine's input enters on the window's thread: a click at a point of the client area, or keys. A window
// whose desktop is not the session's input desktop gets none (not_input_desktop).
//
// Key text: characters the US layout types (letters, digits, the shifted digits "!@#$%^&*()", space),
// {ENTER}, {ESC}, {TAB}, {ALT}, {BACKSPACE}, {SPACE}, {LEFT}, {RIGHT}, {UP}, {DOWN}, {F1} … {F12}, {+} for a
// plus sign, and `+` to hold Shift over the next key.
//
// Thread safety: any thread; the input enters on the window's thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/gui/inspection/window_frames.h"

namespace plx::platform::detail {

struct key_stroke {
  BYTE vk = 0;
  bool up = false;
};

// The presses and releases a key text makes; nullopt for a text that does not parse.
std::optional<std::vector<key_stroke>> parse_key_text(std::string_view text);

frame_status deliver_click(HWND window, int x, int y, input_action action);
frame_status deliver_keys(HWND window, std::string_view text);

}  // namespace plx::platform::detail
