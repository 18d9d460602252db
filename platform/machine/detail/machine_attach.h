// What an attach tells the detach hooks it runs. A test process that restarts its machine goes on in the
// machine's next boot in-process (attach_machine of the same root); on Windows a restart ends every process,
// so this road exists for tests alone. Such a process keeps the objects it holds from the earlier boot, as a
// process keeps its handles: its threads of that boot still run and must stay waitable.
//
// Thread safety: read by the detach hooks, on the thread that attaches (attach_machine does not race).
#pragma once

namespace plx::platform::detail {

// True while the detach hooks run for an attach to the machine this process is on already.
bool reattaching_same_machine();

}  // namespace plx::platform::detail
