// The windows the `machine` window commands name: WINDOW is a handle as `machine windows` lists it
// ("0x…", or "PID:0x…" where several processes have a window of that handle), a class or a title
// (case-insensitive), among the top-level windows of the tool's session. Also the texts of their errors.
#pragma once

#include <optional>
#include <string>

#include "platform/gui/detail/session_windows.h"
#include "platform/gui/inspection/window_frames.h"

// The window WINDOW names; nullopt after printing why none is (exit 1).
std::optional<plx::platform::detail::session_window> find_named_window(const std::string& name);
// Prints the error of a window's answer; answers the exit code (0 for ok).
int report_status(plx::platform::detail::frame_status status);
int report_error(const char* text);
// Asks the window's process, on the tool's behalf; nullopt after printing why there is no answer.
std::optional<plx::platform::detail::window_answer> ask_window(const plx::platform::detail::session_window& window,
                                                               plx::platform::detail::window_request request);
