// The update operation's table, part choice, service task and blocker look-up (see
// update_steps.h).
#include "engine/operations/update/update_steps.h"

#include <cwctype>
#include <exception>
#include <string>

#include "base/log/front_end.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "services/connector/dorad_connector.h"
#include "system/processes/processes.h"

namespace plx::mervik::update {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

bool IsBlockerImage(const wchar_t* image) {
  static constexpr wchar_t kBlocker[] = L"haltrun.exe";
  std::size_t i = 0;
  for (; image[i] && kBlocker[i]; ++i) {
    if (static_cast<wchar_t>(std::towlower(image[i])) != kBlocker[i]) return false;
  }
  return image[i] == 0 && kBlocker[i] == 0;
}

}  // namespace

Operation OperationOf(int code) {
  switch (code) {
    case kVps:
      return {kVps, {L"vps", L"vusk2"}, 3, 3, "Vps update has started.", 1, 1, 40, 41};
    case kSetup:
      return {kSetup, {L"setup"}, 3, 0, "Setup update has started.", 1, 2, 0, 0};
    case kSetupAndVps:
      return {kSetupAndVps, {L"setup", L"vps", L"vusk2"}, 3, 3, "Setup and Vps update has started.", 1, 2, 0, 0};
    case kProgram:
      return {kProgram, {L"program", L"vps", L"vusk2"}, 3, 3, "Program and Vps update has started.", 2, 2, 50, 51};
    default: {
      Operation none;
      none.code = code;
      return none;
    }
  }
}

bool IsForced(MervikProcess& process, int code) {
  if (code == kProgram) return true;
  if (code != kSetup && code != kSetupAndVps) return false;
  const std::int32_t current = process.GetCurrentEdition();
  const std::int32_t new_edition = process.setup_state().setup_ini.GetNewEdition();
  if (new_edition != -1 && new_edition != current) return true;
  const std::int32_t requested = process.state().edition;
  if (requested != -1 && requested != current) return true;
  const PartInfo* setup = process.pkg_engine()->GetPart(L"setup");
  const PartInfo* program = process.pkg_engine()->GetPart(L"program");
  return setup && program && program->installed.version < setup->installed.version;
}

void FilterParts(const PkgEngine& engine, PartRequest& request, bool forced, bool few_components) {
  for (auto name = request.partTypes.begin(); name != request.partTypes.end();) {
    const PartInfo* part = engine.GetPart(*name);
    // A refused latest record leaves the part as it is, forced or not.
    const bool stays = part && !part->refused &&
                       (forced || few_components || part->installed.version == kUnknownPackedVersion ||
                        part->installed.version < part->latest.version);
    name = stays ? std::next(name) : request.partTypes.erase(name);
  }
}

bool BlockerRunning() {
  bool running = false;
  try {
    systools::ForEachProcess([&](const PROCESSENTRY32W& entry) {
      if (IsBlockerImage(entry.szExeFile)) running = true;
    });
  } catch (const std::exception&) {
    // Processes that cannot be listed may hide a blocker: a second one is never started over it.
    return true;
  }
  return running;
}

ServiceTask::ServiceTask(MervikState& state, ProgressCallback* progress)
    : session_id_(state.GetSessionId()), progress_(progress) {
  if (session_id_ == 0) return;
  try {
    connector_ = services::DoradConnector::Create(state.mSymbols.ExpandPath(L"%ROPATH%"),
                                                  state.mSymbols.ExpandPath(L"%RWPATH%"), 2);
  } catch (const std::exception&) {
    log::Error(kSite,
               "create_connector2 has thrown a C++ exception, setup will continue with nullptr DoradConnector object!");
    connector_ = nullptr;
  }
  if (connector_ && progress_) progress_->AddListener(this);
}

ServiceTask::~ServiceTask() { Stop(); }

void ServiceTask::Start(const Operation& operation) {
  if (!connector_) return;
  if (operation.code == kVps) {
    connector_->SetCurrentTask(session_id_, 1, 1);
    Report();
  } else {
    connector_->SetCurrentTask(session_id_, operation.task_first, operation.task_second);
  }
}

void ServiceTask::Stop() {
  if (!connector_) return;
  if (progress_) progress_->RemoveListener(this);
  connector_->Release();
  connector_ = nullptr;
}

void ServiceTask::SetDescription(ProgressCallback*, const wchar_t* text) {
  text_ = text ? text : L"";
  Report();
}

void ServiceTask::SetProgress(ProgressCallback*, std::int32_t, std::int32_t percent0) {
  if (percent0 == percent_) return;
  percent_ = percent0;
  Report();
}

void ServiceTask::Report() {
  if (!connector_) return;
  services::TaskStatus status;
  if (percent_ >= 0) status.progress = static_cast<std::uint32_t>(percent_);
  status.text = text_;
  connector_->ReportTaskProgress(status);
}

}  // namespace plx::mervik::update
