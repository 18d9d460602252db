// The top-level windows of every process of the machine, as other processes see them: each created window is
// published as a file in <machine root>/windows/ (its class, title, thread, session, shutdown block reason,
// rectangle, visibility, z-order band and place, whether it is the session's foreground window, and its taskbar
// button's progress), kept
// current on every change, and each publishing process listens on a socket there
// (platform/gui/inspection/windows_socket.h) through which other processes post and send messages to its
// windows, ask for their pictures, give them input and question their inspectors. Beside each record lies the
// window's picture as it was last painted, for when its process cannot answer.
//
// A window of another process is named in this process by a handle of its own range (4 + 16·n above the base of
// created windows), mapped to the process (id and start time) and the window's handle there.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gui/inspection/window_pictures.h"

namespace plx::platform::detail {

struct session_window {
  HWND handle = nullptr;  // in this process: its own handle, or the handle that names it here
  DWORD pid = 0;
  std::uint64_t start = 0;  // the owner's start time, telling a reused process id apart
  HWND owner_handle = nullptr;  // the handle in its own process
  DWORD thread = 0;
  DWORD session = 0;
  std::wstring class_name;
  std::wstring title;
  std::optional<std::wstring> block_reason;
  RECT rect{};  // screen coordinates
  RECT client{};  // screen coordinates
  LONG style = 0;
  LONG ex_style = 0;
  bool visible = false;
  bool topmost = false;  // its z-order band
  int z = 0;             // its place among its process's top-level windows, 0 the top
  bool foreground = false;
  bool alive = true;  // its process still runs
  bool taskbar_button = false;  // it has a taskbar button (platform/gui/detail/taskbar_buttons.h), whose progress:
  int taskbar_state = 0;        // TBPF_*
  std::uint64_t taskbar_completed = 0;
  std::uint64_t taskbar_total = 0;
};

// Publishes (or updates) a top-level window of this process; what it shows comes from the window table.
void publish_window(HWND window);
void unpublish_window(HWND window);
// A published window changed, or the z-order of this process's top-level windows did: their records are
// written again where they differ.
void republish_window(HWND window);
void republish_z_order();
// Whether `window`, a window of this process, is the session's foreground window (of
// platform/gui/windows/window_foreground.cpp, which keeps the session's record).
bool holds_foreground(HWND window);
// The session's foreground moved away from a window (its process's id and start time and its handle there):
// its record loses the mark.
void foreground_left(DWORD pid, std::uint64_t start, std::uint64_t handle);

// The picture of a published window of this process as last painted, kept beside its record; another
// process's, read back (nullopt when there is none or it does not add up).
bool window_published(HWND window);
void store_last_picture(HWND window, const picture& pixels);
std::optional<picture> read_last_picture(const session_window& window);

// The windows published by the live processes of the calling process's session, this process's own included,
// in no particular order; handles name each window in this process.
std::vector<session_window> session_windows();
// Every window record of the calling process's session, those of processes that ended without
// unpublishing included (`alive` false; nothing is removed).
std::vector<session_window> published_windows();
// A window of another process that `handle` names here, else nullopt.
std::optional<session_window> remote_window(HWND handle);

// Posts (or sends, waiting for the answer) a message to a window of another process; false when its process
// is gone or does not answer.
bool deliver_to_remote(const session_window& window, bool send, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result);

}  // namespace plx::platform::detail
