// `machine reg ...`: the reg.exe commands query, add, delete and export against the simulated machine, with
// reg.exe's syntax, output and exit codes (0 on success, 1 on failure).
//
// Thread safety: runs on the tool's main thread.
#pragma once

// argv[0] is the subcommand ("query", "add", "delete" or "export").
int run_reg_command(int argc, wchar_t** argv);
