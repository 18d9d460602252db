// The top-level windows of every process of the machine, as other processes see them: each created window is
// published as a file in <machine root>/windows/ (its class, title, thread, session and shutdown block reason),
// and each publishing process listens on a socket there through which other processes post and send messages to
// its windows; a message that arrives is posted (or sent) to the owning thread's queue in that process.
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
};

// Publishes (or updates) a window of this process; its class, title and reason come from the window table.
void publish_window(HWND window);
void unpublish_window(HWND window);

// The windows published by the live processes of the calling process's session, this process's own included,
// in no particular order; handles name each window in this process.
std::vector<session_window> session_windows();
// A window of another process that `handle` names here, else nullopt.
std::optional<session_window> remote_window(HWND handle);

// Posts (or sends, waiting for the answer) a message to a window of another process; false when its process
// is gone or does not answer.
bool deliver_to_remote(const session_window& window, bool send, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result);

}  // namespace plx::platform::detail
