// Ownership of mutexes by threads of this process and the duties of a thread's end: first every mutex the
// thread still owns is abandoned, then the registered exit work runs (signalling the thread's handle), in
// that order as Windows does, for threads of CreateThread and any other thread alike.
//
// Thread safety: the functions concern the calling thread only; the region functions need the kernel lock.
#pragma once

#include <functional>
#include <memory>

#include "platform/detail/kernel_region.h"

namespace plx::platform::detail {

// True when the calling thread owns the mutex entry.
bool owned_by_calling_thread(const shared_object& mutex);
// Makes the calling thread the owner (recursion 1) and arranges for abandonment at its exit.
void take_ownership(const std::shared_ptr<kernel_mapping>& mapping, shared_object& mutex);

// Work to run when the calling thread ends, after its mutexes were abandoned; in registration order.
void at_thread_exit(std::function<void()> work);

}  // namespace plx::platform::detail
