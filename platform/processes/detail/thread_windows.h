// What the end of a thread does to its windows and its message queue: the windows it still owns are
// destroyed without their procedures being called (their surfaces forgotten), messages sent to it answer 0
// and its queue is gone. The thread functions run this before the thread's handle is signalled, so that a
// thread that waited for it finds the windows destroyed.
//
// Thread safety: concerns the calling thread only; safe to call more than once.
#pragma once

namespace plx::platform::detail {

void end_thread_windows();

}  // namespace plx::platform::detail
