// Ownership of mutexes by threads of this process and the duties of a thread's end: first every mutex the
// thread still owns is abandoned, then the registered exit work runs (signalling the thread's handle), in
// that order as Windows does, for threads of CreateThread and any other thread alike.
//
// Thread safety: the functions concern the calling thread only; the entry functions need the kernel lock.
#pragma once

#include <functional>
#include <memory>

#include "platform/objects/detail/kernel_region.h"

namespace plx::platform::detail {

class kernel_object;

// True when the calling thread owns the mutex entry.
bool owned_by_calling_thread(const shared_object& mutex);
// Makes the calling thread the owner (recursion 1); remember_owned() then arranges for abandonment.
void take_ownership(shared_object& mutex);
// The calling thread owns this mutex: its end abandons it unless forget_owned() came first. Holds the object
// until then. Without the kernel lock.
void remember_owned(std::shared_ptr<kernel_object> mutex);
// The last release of a mutex the calling thread owned; the caller still holds the object.
void forget_owned(const kernel_object& mutex);

// Work to run when the calling thread ends, after its mutexes were abandoned; in registration order.
void at_thread_exit(std::function<void()> work);

}  // namespace plx::platform::detail
