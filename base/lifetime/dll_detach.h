// The module's DLL-detach list: callables run when this module detaches from the process (library unload,
// or the end of the program for the main program), before the module's runtime exit functions and static
// destructors run. The list is lock-free: pushed at the head, drained from the head, so the most recently
// added callable runs first.
//
// Thread safety: add from any thread at any time; the drain runs on the detaching thread.
#pragma once

#include <functional>

namespace plx::lifetime::impl {

void add_dll_detach_callback(std::function<void()> callable);
// Pops and runs every callable; an empty callable throws std::bad_function_call, as calling it would.
void run_dll_detach_callbacks();

}  // namespace plx::lifetime::impl
