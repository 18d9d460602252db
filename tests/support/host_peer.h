// Starts a peer program as a host process of the current machine (its root in DORAD_MACHINE_ROOT), with
// extra host environment variables such as DORAD_CRASH_AT, and waits for it.
//
// Thread safety: any thread, while the machine is attached.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plx::testing {

// `program` is a peer's stem (peer_program) or a full host path; -1 when it could not be started.
pid_t start_host_peer(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env = {});
// Waits for its end; the wait status (WIFEXITED, WTERMSIG …), or -1.
int wait_host_peer(pid_t pid);
// Whether it ended (then reaped, its wait status in *status), without waiting.
bool host_peer_ended(pid_t pid, int* status);

}  // namespace plx::testing
