// The update operation's table of operations and its part choice: what each update operation requests and
// logs, whether its parts are updated whatever their versions, which requested parts stay, the antivirus
// service's task around the update and the running shutdown blocker.
//
// Threading: the operation's thread. The service task is a progress listener and is called under the
// progress hub's lock from whichever thread reports; it only forwards to the connector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/progress/progress_interface.h"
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

// The antivirus service's task of a session started from the product UI: a connector made when the command
// line carries a session id, told the task and every progress text and percentage, released by Stop.
class ServiceTask final : public ProgressInterface {
 public:
  ServiceTask(MervikState& state, ProgressCallback* progress);
  ~ServiceTask() override;
  ServiceTask(const ServiceTask&) = delete;
  ServiceTask& operator=(const ServiceTask&) = delete;

  void Start(const Operation& operation);
  void Stop();

  void SetTitle(ProgressCallback*, const wchar_t*) override {}
  void SetDescription(ProgressCallback* callback, const wchar_t* text) override;
  void SetProgress(ProgressCallback* callback, std::int32_t percent1, std::int32_t percent0) override;
  void ShowProgress(ProgressCallback*, bool) override {}
  void SetIndeterminate(ProgressCallback*, bool, std::int32_t) override {}
  void EnableCancel(ProgressCallback*, bool) override {}
  void Finished(std::int32_t) override {}

 private:
  void Report();

  int session_id_ = 0;
  ProgressCallback* progress_ = nullptr;
  services::DoradConnector* connector_ = nullptr;
  std::wstring text_;
  std::int32_t percent_ = -1;
};

}  // namespace update
}  // namespace plx::mervik
