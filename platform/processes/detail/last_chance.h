// The last chance of an exception that nothing handled: the process's unhandled-exception filter, and the
// road of a processor fault outside every guard_faults to the vectored handlers and that filter.
//
// Thread safety: any thread; the fault road runs on the faulting thread, inside its signal handler.
#pragma once

#include "platform/processes/unhandled_filter.h"

namespace plx::platform::detail {

// Asks the filter (none: EXCEPTION_CONTINUE_SEARCH). EXCEPTION_EXECUTE_HANDLER ends the process at once with
// the exception code; a fault inside the filter ends it with the fault's code; otherwise the answer.
LONG last_chance(EXCEPTION_POINTERS& pointers);
// True when a vectored handler continued execution.
bool vectored_handlers_continue(EXCEPTION_POINTERS& pointers);
// Called by the fault guard's signal handler for a fault outside every guard, once a filter was ever set;
// resumes the thread (returns) or ends the process.
void on_unguarded_fault(int signal, void* info, void* ucontext);
// Makes the fault guard hand unguarded faults to on_unguarded_fault from now on.
void route_unguarded_faults();

}  // namespace plx::platform::detail
