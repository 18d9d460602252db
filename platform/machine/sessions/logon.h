// An administrator's logon on the simulated machine: the RunOnce values of HKLM, then of the user, each run once
// as Windows runs them. A value is deleted before its command starts, one whose name begins with "!" only after
// its command ended; in Safe Mode (the current boot's) only the values whose names begin with "*" run, the
// others stay for a normal logon. Commands run one after another, each waited for.
//
// Thread safety: call from one thread; it starts and waits for the commands' processes.
#pragma once

#include <string>
#include <vector>

namespace plx::platform {

struct logon_report {
  // "<root>\<name>: <command> => exit code N", or "=> not started: <Windows message>" when it could not start.
  std::vector<std::wstring> run_once;
  bool ok = true;  // every command started
};

logon_report logon_machine();

}  // namespace plx::platform
