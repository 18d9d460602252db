// The GUI's changes of the group selection and of the options it stores (MervikProcess::SgnRefreshObjectMap,
// SgnStoreOptions) and its question whether a group is selected. They run on the GUI thread and take the
// process's selection lock, which the operation thread's reads of the same maps take too.
#include <mutex>

#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "offers/local_storage.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

enum Operation {
  kChange = 3, kRepairSetup = 4, kRepair = 5, kUninstall = 6, kUpdateSetup = 8, kUpdateProgram = 10,
  kUpdateSetupAndVps = 19
};
constexpr int kControlPanelStart = 4;
constexpr const wchar_t* kProgram = L"program";

void CopyPart(const GroupMapsByPart& from, GroupMapsByPart& to, const std::wstring& part) {
  const auto found = from.find(part);
  PartMap(to, part) = found == from.end() ? ObjectMap(false) : found->second;
}

}  // namespace

void MervikProcess::SgnRefreshObjectMap(ObjectMap& selection, const std::wstring& part, const std::wstring& group,
                                        bool select, bool recompute) {
  const std::lock_guard guard(selection_lock_);
  if (select) {
    selection.Select(group);
  } else {
    selection.Deselect(group);
  }

  // The language group of the installed engine stays selected.
  const std::map<std::wstring, GroupDefinition>* groups = GroupsOfPart(part);
  const PartInfo* installed = pkg_engine_ ? pkg_engine_->GetPart(part) : nullptr;
  if (!select && groups && installed && installed->installed.version != 0xFFFFFFFF) {
    const auto definition = groups->find(group);
    const std::optional<std::int32_t> engine_language = ReadInt32Setting(L"pxcfg://settings/Languages/Engine");
    if (definition != groups->end() && engine_language &&
        definition->second.language == static_cast<std::uint16_t>(*engine_language)) {
      selection.Select(group);
    }
  }
  if (!recompute) return;

  if (GroupFlag(state_.disabled_groups, part, group)) {
    log::Warning(kSite, L"The GUI attempted to change selection of forbidden group ({})!", group);
    return;
  }
  PartMap(state_.selected_groups, part) = selection;
  log::Debug(kSite, L"SgnRefreshObjectMap: evaluating '{}' groups dependencies", part);
  EvaluateGroupDependencies(part, group);
  log::Debug(kSite, L"SgnRefreshObjectMap: evaluating '{}' enabled flag", part);
  EvaluateEnabledFlags(part);
  log::Debug(kSite, L"SgnRefreshObjectMap: evaluating '{}' indented flag", part);
  EvaluateIndentedFlags(part);
  if (local_storage_) {
    CopyPart(state_.enabled_groups, local_storage_->enabled_groups, part);
    CopyPart(state_.indented_groups, local_storage_->indented_groups, part);
  }
  selection = PartMap(state_.selected_groups, part);
}

void MervikProcess::SgnStoreOptions(LocalStorage* storage) {
  if (!storage) return;
  const std::lock_guard guard(selection_lock_);
  if (!state_.program_folder_fixed && !storage->program_folder.empty()) {
    state_.InitPathSymbols(storage->program_folder, L"", L"");
    const std::wstring setup = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
    setup_state_.setup_folder = setup;
    setup_state_.setup_ini.SetSetupFolder(setup, setup_state_.setup_ini.legacy_format);
  }

  if (state_.start_mode == kControlPanelStart) {
    // The operation kind that the maintenance pages set: 2 update, 3 change, 4 repair, 5 uninstall.
    switch (storage->install_type) {
      case 2:
        if (state_.operation != kUpdateProgram) {
          const std::wstring config = state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"config.def");
          state_.operation =
              ini::read_int(config, L"Mervik", L"UpdateVpsAlongWithSetup", 1) == 1 ? kUpdateSetupAndVps : kUpdateSetup;
        }
        break;
      case 3: state_.operation = kChange; break;
      case 4:
        if (state_.operation != kRepair) state_.operation = kRepairSetup;
        break;
      case 5: state_.operation = kUninstall; break;
      default: break;
    }
  }

  if (storage->selected_groups.count(kProgram)) CopyPart(storage->selected_groups, state_.selected_groups, kProgram);

  if (storage->language != state_.GetLanguageId()) {
    const std::uint16_t old_language = state_.GetLanguageId();
    if (const std::map<std::wstring, GroupDefinition>* groups = GroupsOfPart(kProgram)) {
      ObjectMap selection = PartMap(state_.selected_groups, kProgram);
      for (const auto& [name, group] : *groups) {
        if (group.language == old_language) SgnRefreshObjectMap(selection, kProgram, name, false, true);
        if (group.language == storage->language) SgnRefreshObjectMap(selection, kProgram, name, true, true);
      }
    }
    state_.mLanguage = storage->language;
  }

  CopyPart(state_.selected_groups, storage->selected_groups, kProgram);
}

bool MervikProcess::SgnIsGroupSelected(const std::wstring& part, const std::wstring& group, bool installed) {
  const std::lock_guard guard(selection_lock_);
  if (state_.IsSfxStart() && !installed) return GroupFlag(state_.selected_groups, part, group);
  const auto found = setup_state_.setup_ini.parts.find(part);
  if (found == setup_state_.setup_ini.parts.end()) return false;
  const auto entry = found->second.groups.find(group);
  return entry != found->second.groups.end() && entry->second > 0;
}

}  // namespace plx::mervik
