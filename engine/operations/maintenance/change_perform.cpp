// The change proper (MervikProcess::PerformChange): the wanted group states of the GUI compared with the
// installed ones, the actions collected and run after the packages are brought up, the progress shown in
// the product service's task view for a session, and the change result document for the end of the run.
#include <json/json.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "engine/gui/gui_wizard.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "engine/operations/held_connector.h"
#include "services/connector/dorad_connector.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kNothingToChange = 0xA005;
constexpr std::uint32_t kPackagesNotFound = 0xA109;
constexpr std::uint32_t kChangeCaption = 10029;
constexpr std::uint32_t kPackagesNotFoundText = 10080;
constexpr unsigned kErrorIcon = 0x10;
// Every selected group weighs as much as 30 actions.
constexpr std::uint64_t kGroupWeight = 30;

// The same answer for every name either map names, and the same answer for all others.
bool SameSelection(const ObjectMap& a, const ObjectMap& b) {
  if (a.all_selected() != b.all_selected()) return false;
  for (const ObjectMap* map : {&a, &b}) {
    for (const auto& [name, value] : map->entries()) {
      if (a.IsSelected(name) != b.IsSelected(name)) return false;
    }
  }
  return true;
}

Json::Value NameArray(const std::vector<std::wstring>& names) {
  Json::Value array(Json::arrayValue);
  for (const std::wstring& name : names) array.append(platform::to_utf8(name));
  return array;
}

bool IsSilentStartMode(int mode) {
  for (const int silent : {1, 3, 7, 9, 11, 13, 15}) {
    if (mode == silent) return true;
  }
  return false;
}

}  // namespace

int MervikProcess::PerformChange() {
  LocalStorage* storage = local_storage_.get();
  ProgressCallback* progress = storage ? storage->progress : progress_.get();
  if (progress) {
    progress->EnableCancel(false);
    progress->ShowProgress(true);
    progress->ClearCancel();
  }
  HeldConnector connector(state_.session_id != 0
                              ? services::DoradConnector::Create(state_.mSymbols.ExpandPath(L"%ROPATH%"),
                                                                 state_.mSymbols.ExpandPath(L"%RWPATH%"), 2)
                              : nullptr,
                          progress_.get(), true);
  // Reports the task at the hub's main percent, 0 at the start.
  if (connector) connector->SetCurrentTask(state_.session_id, 1, 1);

  const std::set<std::wstring> parts = {L"program", L"setup", L"vps", kVusk2};
  std::vector<std::wstring> added;
  std::vector<std::wstring> removed;
  bool changed = false;
  for (const std::wstring& part : parts) {
    const auto evaluated = state_.selected_groups.find(part);
    if (evaluated == state_.selected_groups.end()) continue;
    ObjectMap installed(false);
    if (const auto record = setup_state_.setup_ini.parts.find(part); record != setup_state_.setup_ini.parts.end()) {
      for (const auto& [name, value] : record->second.groups) installed.Set(name, value > 0 ? 1 : 0);
    }
    ObjectMap empty(false);
    const ObjectMap& wanted = storage ? PartMap(storage->selected_groups, part) : empty;
    if (SameSelection(installed, evaluated->second) && SameSelection(wanted, evaluated->second)) continue;
    changed = true;
    for (const auto& [name, value] : wanted.entries()) {
      if (value > 0 && !installed.IsSelected(name)) added.push_back(name);
      if (value == 0 && installed.IsSelected(name)) removed.push_back(name);
    }
  }

  const std::int32_t current = current_edition_ != -1 ? current_edition_ : GetInstalledEdition();
  std::set<std::wstring> forced;
  error_code_ = 0;
  if (current != state_.edition) {
    // Another edition: every selected group is installed again.
    forced = parts;
  } else if (!changed) {
    error_code_ = kNothingToChange;
  }
  if (error_code_ == 0) {
    ActionCollection uninstall;
    ActionCollection install;
    error_code_ = InitAllActions(parts, forced, uninstall, install, false);
    if (error_code_ == 0) {
      SelectionMap maps;
      BuildPartSelection(parts, maps);
      PartRequest request;
      request.partTypes = parts;
      PkgEngine& engine = pkg_engine_ ? *pkg_engine_ : CreatePkgEngine();
      const auto groups = static_cast<std::uint64_t>(engine.CountSelectedGroups(&maps, request));
      SetProgressRange(progress, uninstall.size() + kGroupWeight * groups + install.size());
      error_code_ = engine.UpdateParts(maps, request, {});
      if (error_code_ != 0) {
        if (error_code_ == kPackagesNotFound && gui_ && state_.HasGui()) {
          gui_->MessageBoxById(kPackagesNotFoundText, kChangeCaption, kErrorIcon, 0, 0);
        }
      } else {
        error_code_ = PerformUpdate(parts, uninstall, install);
        if (error_code_ == 0) engine.DeleteObsoleteFiles(request);
      }
    }
  }

  if (storage) {
    storage->result_failed = error_code_ != 0 && error_code_ != kNothingToChange;
    storage->result_kind = state_.IsRebootNeeded() ? 3 : 1;
  }
  result_text_ = BuildComponentsTable(static_cast<int>(error_code_));
  connector.Drop();

  Json::Value document(Json::objectValue);
  document["state"] = "finished";
  document["operation"] = "change";
  Json::Value& finished = document["finished"];
  finished["restart_required"] = state_.IsRebootNeeded() ? 1 : 0;
  finished["result"] = static_cast<Json::UInt>(error_code_);
  finished["silent"] = IsSilentStartMode(state_.start_mode);
  finished["added"] = NameArray(added);
  finished["removed"] = NameArray(removed);
  operation_summary_ = document;
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
