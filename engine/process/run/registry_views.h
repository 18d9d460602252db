// One company key for 32-bit and 64-bit programs: on 64-bit Windows the company's key below
// HKEY_LOCAL_MACHINE\SOFTWARE is made a registry link between the two views, so that whatever either kind of
// program writes there the other reads.
//
// Threading: the run's main thread, once per run.
#pragma once

namespace plx::mervik {

// True when the two views were already one key or were linked; false on 32-bit Windows or when a registry
// operation failed (the thread's last error tells which). Safe to run again after it was stopped anywhere.
bool LinkCompanyRegistryViews();

}  // namespace plx::mervik
