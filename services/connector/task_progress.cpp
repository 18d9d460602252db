// The connector's reports to the service: the progress hub's notifications, the task's statuses and the
// bound entry points (dorad_connector.h).
#include <cwchar>

#include "engine/progress/progress_callback.h"
#include "services/connector/dorad_connector.h"
#include "services/connector/task_channel.h"

namespace plx::services {

namespace {

std::int32_t I32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

void DoradConnector::SetTitle(mervik::ProgressCallback*, const wchar_t*) {}
void DoradConnector::ShowProgress(mervik::ProgressCallback*, bool) {}
void DoradConnector::SetIndeterminate(mervik::ProgressCallback*, bool, std::int32_t) {}
void DoradConnector::EnableCancel(mervik::ProgressCallback*, bool) {}
void DoradConnector::Notify(std::int32_t) {}

void DoradConnector::SetDescription(mervik::ProgressCallback* progress, const wchar_t* text) {
  task_text_ = text ? text : L"";
  ReportTaskProgress(progress, false);
}

void DoradConnector::SetProgress(mervik::ProgressCallback* progress, std::int32_t step_percent,
                                 std::int32_t main_percent) {
  step_percent_ = static_cast<std::uint32_t>(step_percent);
  const bool plain = static_cast<std::uint32_t>(main_percent) != main_percent_;
  main_percent_ = static_cast<std::uint32_t>(main_percent);
  ReportTaskProgress(progress, plain);
}

void DoradConnector::SetCurrentTask(std::int32_t task_id, std::int32_t stage, std::int32_t stage_count) {
  task_id_ = static_cast<std::uint32_t>(task_id);
  stage_ = static_cast<std::uint32_t>(stage);
  stage_count_ = static_cast<std::uint32_t>(stage_count);
  ReportTaskProgress(nullptr, false);
}

void DoradConnector::ReportTaskProgress(mervik::ProgressCallback* progress, bool plain) {
  if (task_id_ == 0) return;
  std::wstring text;
  if (plain || step_percent_ == 0) {
    step_percent_ = 0;
    text = task_text_;
  } else {
    wchar_t prefix[20] = {};
    std::swprintf(prefix, 19, L"[%u%%] | ", step_percent_);
    text = prefix + task_text_;
  }
  const connector::TaskStatusValues values{I32(task_id_), I32(stage_), I32(stage_count_), 0, 0, I32(main_percent_),
                                           0};
  if (connector::CallTaskStatus(values, text.c_str()) == connector::kTaskCancelRequested && progress) {
    progress->RequestCancel();
  }
}

void DoradConnector::ReportTaskFinished(const std::wstring& text) {
  if (task_id_ == 0) return;
  const connector::TaskStatusValues values{I32(task_id_), I32(stage_), I32(stage_count_), 0, 100, 100, 1};
  connector::CallTaskStatus(values, text.c_str());
}

bool DoradConnector::RefreshGlobalState() {
  if (!bound_ || !refresh_global_state_) return false;
  return refresh_global_state_(1, 0, 0) >= 0;
}

DoradConnector::DataEntry DoradConnector::GetDataEntry() {
  if (!bound_ || !get_url_params_) return {};
  return [entry = get_url_params_](std::wstring& output) { return entry(&output); };
}

DoradConnector::SelfDefenseEntry DoradConnector::GetSelfDefenseEntry() {
  if (!bound_ || !disable_self_defense_) return {};
  return [entry = disable_self_defense_](std::uint32_t value) {
    entry(value);
    return 0u;
  };
}

DoradConnector::StartShieldsEntry DoradConnector::GetStartShieldsEntry() {
  if (!bound_ || !start_shields_) return {};
  return start_shields_;
}

}  // namespace plx::services
