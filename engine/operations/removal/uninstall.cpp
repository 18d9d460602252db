// The uninstallation: slot 5 prepares it (the uninstall survey, the service's self-defence, the start event),
// slot 4 performs and reports it, also for a fresh installation that undoes itself (UninstallProduct with
// `rollback`), and PerformUninstall is the removal proper (see mervik_process.h).
#include <json/json.h>

#include <set>
#include <string>
#include <vector>

#include "base/environment/os_version.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/reparse_points.h"
#include "base/log/front_end.h"
#include "engine/operations/install/tracking_binding.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "engine/progress/progress_callback.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "services/connector/dorad_connector.h"
#include "settings/error_texts/error_texts.h"
#include "telemetry/installer/events/event_client.h"
#include "telemetry/installer/tolbin_json_reporter_ex.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr int kUninstall = 6;
constexpr std::uint32_t kNotFinished = 0xA003;
// The argument of the service's self-defence switch (its meaning is the service's).
constexpr std::uint32_t kSelfDefenseOff = 3600;
// The survey of the product's user interface in another process.
constexpr const char* kSurveyRequest = "app.setup.RunUninstallSurvey";

void PrepareProgress(ProgressCallback* progress) {
  if (!progress) return;
  progress->EnableCancel(false);
  progress->ShowProgress(true);
  progress->ClearCancel();
}

}  // namespace

int MervikProcess::SgwPreUninstall(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "Product pre-uninstallation has started.");
  error_code_ = 0;
  if (!storage) return WizardOutcome(error_code_);
  PrepareProgress(storage->progress);

  if (state_.HasGui() && storage->uninstall_survey_element != 0 && storage->survey_suppressed == 0) {
    Json::Value input(Json::objectValue);
    input["element_id"] = storage->uninstall_survey_element;
    Json::Value output;
    Json::Value error;
    SgnErUiRequest(kSurveyRequest, input, output, error);
  }

  if (services::DoradConnector* connector =
          services::DoradConnector::Create(storage->program_folder, storage->data_folder, 3)) {
    if (const services::DoradConnector::SelfDefenseEntry disable = connector->GetSelfDefenseEntry()) {
      disable(kSelfDefenseOff);
    }
    if (const auto event = event_manager::MakeEvent(1, 1, 15)) {
      event->GetCustomParams()[L"productType"] = {event_manager::CustomParamType::String,
                                                  std::to_wstring(TargetProductCode), 0, {}};
      storage->SendEvent(event);
    }
    connector->Release();
  }
  return WizardOutcome(error_code_);
}

int MervikProcess::SgwUninstall(LocalStorage*, GuiWizard*) {
  UninstallProduct(false);
  return WizardOutcome(error_code_);
}

std::uint32_t MervikProcess::UninstallProduct(bool rollback) {
  log::Info(kSite, "Product uninstallation has started.");
  const std::uint32_t installation_code = error_code_;
  error_code_ = 0;
  LocalStorage* storage = local_storage_.get();
  PrepareProgress(progress_.get());
  const std::unique_ptr<ShutdownBlockReason> block =
      BlockShutdown(ShutdownBlocker::kUninstallingString, storage ? storage->language : state_.GetLanguageId());

  if (state_.edition == -1) state_.edition = current_edition_ != -1 ? current_edition_ : GetInstalledEdition();

  error_code_ = kNotFinished;
  WriteStatistics();
  if (telemetry_) {
    try {
      telemetry_->SendEvent(tolbin::JsonEventId{24, 1});
    } catch (const std::exception& e) {
      log::Error(kSite, e, "Send UNINSTALL event '{}' to tolbin failed.", "24.1");
    }
  }

  const std::uint32_t removal = PerformUninstall();
  error_code_ = removal;
  const std::uint32_t outcome = rollback ? installation_code : removal;

  const bool reboot = state_.IsRebootNeeded();
  if (storage) {
    storage->result_failed = outcome != 0;
    storage->result_kind = reboot ? 2 : 1;
  }
  if (IsBusinessEdition(state_.edition) && reboot) {
    const std::wstring marker = state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"Reboot.txt");
    const DWORD attributes = GetFileAttributesW(marker.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }

  if (telemetry_) {
    try {
      telemetry_->SendEvent(tolbin::JsonEventId{24, removal == 0 ? 2 : 3});
    } catch (const std::exception& e) {
      log::Error(kSite, e, "Send UNINSTALL FINISH event to tolbin failed.");
    }
  }
  WriteStatistics();
  if (progress_) progress_->NotifyFinished(1);
  if (rollback) error_code_ = installation_code;
  return removal;
}

std::uint32_t MervikProcess::PerformUninstall() {
  const std::set<std::wstring> parts{L"setup", L"program", L"vps", kVusk2};
  state_.operation = kUninstall;
  if (pkg_engine_) pkg_engine_->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeInstalled, nullptr);

  if (const std::uint32_t result = InitAllGroups(parts, false)) return result;
  // Nothing stays selected but an important group that had been excluded: it is let in again.
  if (group_definitions_) {
    for (const auto& [part, groups] : group_definitions_->partGroups) {
      ObjectMap& excluded = PartMap(state_.disabled_groups, part);
      for (const auto& [name, group] : groups) {
        excluded.Set(name, group.important && excluded.IsSelected(name) ? 0 : 1);
      }
    }
  }
  ActionCollection uninstall;
  ActionCollection install;
  if (const std::uint32_t result = InitAllActions(parts, {}, uninstall, install, false)) return result;

  if (progress_) {
    const std::uint64_t range = install.size() + uninstall.size();
    progress_->SetRange0(static_cast<std::uint32_t>(range), static_cast<std::uint32_t>(range >> 32));
    progress_->SetPosition0(0, 0);
  }
  // The partner's module reads its endpoint from config.def once, when it is made: before the removal
  // takes the file.
  std::shared_ptr<tracking::IIronSourceModule> tracking;
  if (!state_.psh.empty()) {
    try {
      tracking = LoadIronSourceModule();
    } catch (const std::exception&) {
      // The partner's conversion report never changes the uninstallation's result.
    }
  }
  if (const std::shared_ptr<settings::ISettingsModule> settings = AcquireSettingsModuleOrNone()) {
    settings->StopPropertyCache();
  }
  const std::uint32_t result = PerformUpdate(parts, uninstall, install);

  if (state_.product_installed) setup_state_.setup_ini.uninstall_timestamp = NowUnixSeconds();
  if (environment::os_version::is_windows10_build_or_later(0)) DeleteProgramFolderLinks();
  state_.product_installed = false;

  if (tracking) {
    try {
      tracking->SetPsh(platform::to_utf8(state_.psh));
      tracking->SendUninstallEventAsync();
    } catch (const std::exception&) {
      // As above.
    }
  }
  return result;
}

void MervikProcess::DeleteProgramFolderLinks() {
  const std::wstring program = state_.mSymbols.ExpandPath(L"%ROPATH%");
  // The removal may have taken the whole folder.
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  std::vector<std::wstring> entries;
  try {
    files::enum_directory(program, entries, L"*", true, true);
  } catch (const exceptions::detail::base& e) {
    log::Warning(kSite, e, L"Uninstall: links below '{}' were not searched", program);
    return;
  }
  for (const std::wstring& path : entries) {
    bool link = false;
    try {
      link = files::is_symlink(path);
    } catch (const exceptions::detail::base& e) {
      // One entry that cannot be opened keeps neither the other links nor the reports from happening.
      log::Warning(kSite, e, L"Uninstall: '{}' was skipped", path);
      continue;
    }
    if (!link) continue;
    if (files::delete_file(path, 1)) {
      log::Notice(kSite, L"Uninstall: symlink '{}' was successfully deleted.", path);
    } else {
      const DWORD error = GetLastError();
      log::Warning(kSite, L"Uninstall: symlink '{}' was not deleted, error {} ({})", path, error,
                   FormatErrorCode(static_cast<std::int32_t>(error)));
    }
  }
}

}  // namespace plx::mervik
