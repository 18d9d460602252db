// The module's runtime exit: functions run once when this module shuts down, in the reverse order of their
// registration, after the module's DLL-detach list was drained.
//
// A module shuts down at its detach: for a library when it is unloaded, for every module when ExitProcess
// ends the process (the main program first, so that its exit callbacks reach the libraries while they are
// all still intact, then each library, all before the C library destroys any module's statics). Exit
// functions are deliberately kept out of the C library's atexit list: at process exit that list runs every
// module's entries in one sweep, statics included, which would run each library's exit actions after its
// statics and out of their longevity order. A process that ends without ExitProcess shuts the main program
// down from its atexit entry and each library from its destructor.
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
