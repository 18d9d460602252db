// The module's runtime exit: functions run once when this module shuts down, in the reverse order of their
// registration, after the module's DLL-detach list was drained.
//
// A module shuts down at its detach: for a library when it is unloaded (or at the end of the process while it
// is still loaded), for the main program at its exit. Library exit functions are deliberately kept out of
// the C library's atexit list: at process exit that list runs every module's entries in one sweep, before the
// host program has run its exit callbacks, which would run each library's exit actions out of their longevity
// order. The main program shuts down from its atexit entry, so that its exit callbacks reach the libraries
// while they are all still intact.
//
// Thread safety: registration from any thread; the shutdown runs on the exiting or unloading thread.
#pragma once

namespace plx::lifetime::impl {

void add_runtime_exit_function(void (*function)());

// Whether this module is the main program (rather than a library).
bool is_main_program();

// Drains the DLL-detach list, then runs the runtime exit functions. Runs again only for what was added since;
// exceptions of the callables are swallowed (there is no caller to take them).
void shut_module_down() noexcept;

}  // namespace plx::lifetime::impl
