// A dump of the running process on request, through the crash guard's module (see guard/crash_guard.h).
//
// Threading: any thread.
#pragma once

namespace plx::crashguard {

// A manual dump of this process without a comment; without the crash guard's module one warning line and no
// dump. Never throws.
void DumpThisProcess();

}  // namespace plx::crashguard
