// Built with frame pointers (see CMakeLists.txt), so that the chain starts at this function's own frame.
#include "base/diagnostics/reports.h"

namespace plx::exceptions::dump {
namespace {

struct frame_walk {
  CONTEXT* context;
  unsigned steps;
};

// Follows saved frame pointers: [fp] is the caller's frame pointer, [fp + 1 word] the return address into
// the caller. A step moves to the caller's frame and takes the word after that frame's saved pointer as the
// instruction pointer, so the context names the frame of the caller and the point its own caller resumes at.
// Reads memory that may be anything, so it runs under guard_faults and outside the sanitizers; each step is
// stored before the next read, so a fault keeps what was reached.
__attribute__((no_sanitize("address", "undefined"))) void walk_frames(void* state) {
  auto* walk = static_cast<frame_walk*>(state);
  volatile DWORD64* frame_pointer = &walk->context->Rbp;
  volatile DWORD64* instruction_pointer = &walk->context->Rip;
  for (unsigned step = 0; step < walk->steps; ++step) {
    const DWORD64 frame = *frame_pointer;
    if (frame == 0 || frame % sizeof(ULONG_PTR) != 0) return;
    const ULONG_PTR next_frame = reinterpret_cast<const volatile ULONG_PTR*>(frame)[0];
    if (next_frame == 0 || next_frame % sizeof(ULONG_PTR) != 0) return;
    const auto* words = reinterpret_cast<const volatile ULONG_PTR*>(next_frame);
    const ULONG_PTR saved_frame = words[0];
    const ULONG_PTR return_address = words[1];
    if (saved_frame == 0 && return_address == 0) return;
    *frame_pointer = next_frame;
    *instruction_pointer = return_address;
  }
}

}  // namespace

__attribute__((noinline)) CONTEXT capture_context(unsigned frames) noexcept {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_FULL;
  RtlCaptureContext(&context);
  if (frames > 2) {
    frame_walk walk{&context, frames - 2};
    plx::platform::guard_faults(&walk_frames, &walk);
  }
  return context;
}

}  // namespace plx::exceptions::dump
