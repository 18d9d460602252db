// Each process that publishes windows listens on <machine root>/windows/<pid>-<start>.sock; each connection
// carries one request frame (platform/gui/inspection/window_frames.h) and its answer. A frame that does not
// add up, or a body longer than a request may be, closes that connection alone; the process goes on serving
// the others. Input is taken only from processes of the window's session.
//
// Thread safety: any thread; each connection is served on a thread of its own.
#pragma once

#include <optional>

#include "platform/base/types.h"
#include "platform/gui/inspection/window_frames.h"

namespace plx::platform::detail {

// Starts this process's listener on the current machine once.
void ensure_listening();

// Sends `request` to the process (id and start time) and answers its answer; nullopt when the process cannot
// be reached, does not answer within `machine_milliseconds`, or answers something malformed (a picture
// larger than `max_pixels` among it).
std::optional<window_answer> ask_process(DWORD pid, std::uint64_t start, const window_request& request,
                                         DWORD machine_milliseconds, std::uint64_t max_pixels);

// Answers a request that arrived from a process of session `peer_session` (nullopt: unknown), on the serving
// thread (platform/gui/inspection/request_answers.cpp).
window_answer answer_request(const window_request& request, std::optional<DWORD> peer_session);

}  // namespace plx::platform::detail
