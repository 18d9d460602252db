// The actions that carry out the final selection of every requested part: the uninstall actions of groups
// that are removed (or must be refreshed), the install actions of groups that are added, the part-level
// lists, and the installation statistics of "Stats.ini" (see MervikProcess::InitActions).
#include <mutex>
#include <set>
#include <string>

#include "base/files/operations/file_operations.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "5B0C7E44", __LINE__);

constexpr const wchar_t* kComponents = L"Components";

enum Operation { kRepair = 5, kUninstall = 6, kUpdateVps = 7, kUpdateProgram = 10 };

repository::ActionGeneric* Generic(const std::shared_ptr<repository::IAction>& action) {
  return dynamic_cast<repository::ActionGeneric*>(action.get());
}

// Adds the list's actions whose condition is absent or true; with `regular_only` only Regularly ones.
void Collect(const ActionLists& lists, const wchar_t* operation, MervikState& state, ActionCollection& into,
             bool regular_only = false) {
  const auto list = lists.find(operation);
  if (list == lists.end()) return;
  for (const std::shared_ptr<repository::IAction>& action : list->second) {
    const repository::ActionGeneric* generic = Generic(action);
    if (regular_only && (!generic || generic->mStartType != repository::StartType::Regularly)) continue;
    if (generic && !Holds(generic->mCondition, state, true)) continue;
    AddAction(into, action);
  }
}

// Saved beside the file as ".tmp" and moved over it, so that a failed save leaves the old file whole.
void SaveStatistics(const ini::ini_file& statistics, const std::wstring& path) {
  const std::wstring temporary = path + L".tmp";
  if (statistics.save(temporary)) {
    files::move_file(temporary, path, true, 10);
  } else {
    files::delete_file(temporary, 1);
  }
}

}  // namespace

std::uint32_t MervikProcess::InitAllActions(const std::set<std::wstring>& parts,
                                            const std::set<std::wstring>& changed_parts, ActionCollection& uninstall,
                                            ActionCollection& install, bool regular_only) {
  // The GUI's selection and options stay as they are while the actions are collected from them.
  const std::lock_guard guard(selection_lock_);
  ExpandSymbols(parts);
  ResolveExpandSymbolAliases(parts);
  if (parts.empty()) return kDefinitionsMissing;
  for (const std::wstring& part : parts) {
    if (platform::iequals(part, kVusk2)) continue;
    const std::uint32_t result = InitActions(part, changed_parts.count(part) != 0, uninstall, install, regular_only);
    if (result != 0) return result;
  }
  if (state_.operation == kUninstall) {
    const std::size_t from_install = RemoveDuplicateActions(install);
    log::Debug(kSite, "InitActions: {} duplicit actions were removed from installActions.", from_install);
    const std::size_t from_uninstall = RemoveDuplicateActions(uninstall);
    log::Debug(kSite, "InitActions: {} duplicit actions were removed from uninstallActions.", from_uninstall);
  }
  return 0;
}

std::uint32_t MervikProcess::InitActions(const std::wstring& part, bool changed, ActionCollection& uninstall,
                                         ActionCollection& install, bool regular_only) {
  const std::map<std::wstring, GroupDefinition>* part_groups = GroupsOfPart(part);
  if (!part_groups) {
    log::Error(kSite, L"InitActions: definition XML for part '{}' was not loaded yet!", part);
    return kDefinitionsMissing;
  }
  const std::map<std::wstring, GroupDefinition>& groups = *part_groups;
  log::Debug(kSite, L"InitActions: launched for '{}' part", part);
  if (progress_) progress_->SetDescriptionById(kCheckingInstallConditions);

  ObjectMap& selected = PartMap(state_.selected_groups, part);
  if (local_storage_) selected = PartMap(local_storage_->selected_groups, part);
  log::Debug(kSite, L"InitActions: evaluating '{}' groups dependencies", part);
  EvaluateGroupDependencies(part, L"");
  log::Debug(kSite, L"InitActions: evaluating '{}' enabled flag", part);
  EvaluateEnabledFlags(part);
  log::Debug(kSite, L"InitGroups: evaluating '{}' indented flag", part);
  EvaluateIndentedFlags(part);

  // Groups to remove again, with every group whose name extends theirs (their sub-groups).
  const ObjectMap& excluded = PartMap(state_.disabled_groups, part);
  const auto tree = group_definitions_->selectionTrees.find(part);
  std::set<std::wstring> refresh;
  for (const auto& [name, group] : groups) {
    const bool in_tree = tree != group_definitions_->selectionTrees.end() && tree->second.nodeNames.count(name);
    if ((!in_tree && !group.uninstallRefresh) || selected.IsSelected(name)) continue;
    refresh.insert(name);
    for (const auto& [other, other_group] : groups) {
      if (other != name && other.find(name) != std::wstring::npos && !excluded.IsSelected(other)) {
        refresh.insert(other);
      }
    }
  }

  const std::wstring statistics_path = state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"Stats.ini");
  ini::ini_file statistics;
  const bool statistics_writable = statistics.load(statistics_path) || GetLastError() == ERROR_FILE_NOT_FOUND;
  ini::ini_section& components = statistics.get_section(kComponents);

  log::Debug(kSite, L"InitActions: evaluating '{}' uninstall actions conditions", part);
  ObjectMap installed(false);
  const auto record = setup_state_.setup_ini.parts.find(part);
  if (record != setup_state_.setup_ini.parts.end()) {
    for (const auto& [name, value] : record->second.groups) installed.Set(name, value);
  }

  const int op = state_.operation;
  for (const auto& [name, group] : groups) {
    if (selected.IsSelected(name)) continue;
    const bool forced = (op == kRepair || op == kUpdateVps || op == kUpdateProgram) && refresh.count(name);
    if (op != kUninstall && !installed.IsSelected(name) && !forced) continue;
    if (installed.IsSelected(name)) components.set_string(name, L"5");
    if (forced) {
      log::Notice(kSite, L"InitActions: group '{}' was forced to be removed again.", name);
    } else if (group.rebootOnRemove && state_.product_installed) {
      group_reboot_ = true;
      log::Notice(kSite, L"InitActions: reboot will be needed because the group '{}' requires it on remove", name);
    }
    Collect(group.actions, L"uninstall", state_, uninstall);
    for (const auto& [destination, file] : group.files) Collect(file.actions(), L"uninstall", state_, uninstall);
  }
  const auto part_actions = group_definitions_->partActions.find(part);
  if (!uninstall.empty() && part_actions != group_definitions_->partActions.end()) {
    Collect(part_actions->second, L"uninstall", state_, uninstall);
  }

  log::Debug(kSite, L"InitActions: evaluating '{}' install actions and files conditions", part);
  if (op != kUninstall) {
    for (const auto& [name, group] : groups) {
      if (!selected.IsSelected(name)) continue;
      const bool is_installed = installed.IsSelected(name);
      if (!changed && !group.important && is_installed) continue;
      if (!is_installed) components.set_string(name, L"6");
      if (state_.product_installed && !is_installed && group.rebootOnAdd) {
        group_reboot_ = true;
        log::Notice(kSite, L"InitActions: reboot will be needed because the group '{}' requires it on add", name);
      }
      Collect(group.actions, L"install", state_, install, regular_only);
      for (const auto& [destination, file] : group.files) {
        if (Holds(file.condition, state_, true)) Collect(file.actions(), L"install", state_, install, regular_only);
      }
    }
  }
  if (part_actions != group_definitions_->partActions.end()) {
    Collect(part_actions->second, L"install", state_, install);
  }

  if (statistics_writable) SaveStatistics(statistics, statistics_path);
  return 0;
}

std::size_t MervikProcess::RemoveDuplicateActions(ActionCollection& actions) {
  std::size_t removed = 0;
  for (auto first = actions.begin(); first != actions.end(); ++first) {
    const repository::ActionGeneric* a = Generic(first->second);
    if (a && a->mPostCondition) continue;
    for (auto later = std::next(first); later != actions.end();) {
      const repository::ActionGeneric* b = Generic(later->second);
      if ((!b || !b->mPostCondition) && first->second->IsEqual(later->second, state_)) {
        log::Debug(kSite, L"InitActions: removed duplicit action '{}'", later->second->ToXmlString());
        later = actions.erase(later);
        ++removed;
      } else {
        ++later;
      }
    }
  }
  return removed;
}

}  // namespace plx::mervik
