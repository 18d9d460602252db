// The update operation's table of operations and its part choice: what each update operation requests and
// logs, whether its parts are updated whatever their versions, which requested parts stay and the running
// shutdown blocker.
//
// Threading: the operation's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packages/engine/pkg_engine.h"

namespace plx::services {
class DoradConnector;
}  // namespace plx::services

namespace plx::mervik {

class MervikProcess;
class MervikState;

namespace update {

inline constexpr int kVps = 7, kSetup = 8, kProgram = 10, kSetupAndVps = 19;
inline constexpr std::uint32_t kNothingToUpdate = 0xA005;
inline constexpr std::uint32_t kNotEnoughDiskSpace = 0xA007;

struct Operation {
  int code = 0;
  std::vector<std::wstring> parts;
  int program_product = 0;
  int vps_product = 0;
  const char* start_line = "";
  std::int32_t task_first = 0, task_second = 0;
  std::int32_t start_event = 0, end_event = 0;  // collector 70's events; 0 sends none
};

// The row of an operation code; a code outside the table requests no part.
Operation OperationOf(int code);

// Whether the parts are updated whatever their versions.
bool IsForced(MervikProcess& process, int code);

// Removes the requested parts that are not loaded, and, unless `forced` or `few_components`, those whose
// installed version is known and not below the latest (unsigned).
void FilterParts(const PkgEngine& engine, PartRequest& request, bool forced, bool few_components);

// True when a process with the image name "haltrun.exe" runs (also when the processes cannot be listed).
bool BlockerRunning();

}  // namespace update
}  // namespace plx::mervik
