// The group states of one part: excluded and hidden from the conditions, the selection from the defaults
// or from what the setup state records (with the groups deployed automatically), the configuration's
// "Components", and the copy handed to the GUI (see MervikProcess::InitGroups).
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "products/identity/edition_names.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "5B0C7E42", __LINE__);


enum Operation { kInstall = 2, kChange = 3, kUpdateProgram = 10 };

}  // namespace

std::uint32_t MervikProcess::InitGroups(const std::wstring& part, bool keep_selection) {
  const std::map<std::wstring, GroupDefinition>* part_groups = GroupsOfPart(part);
  if (!part_groups) {
    log::Error(kSite, L"InitGroups: definition XML for part '{}' was not loaded yet!", part);
    return kDefinitionsMissing;
  }
  const std::map<std::wstring, GroupDefinition>& groups = *part_groups;
  log::Debug(kSite, L"InitGroups: launched for '{}' part", part);
  if (progress_) progress_->SetDescriptionById(kCheckingInstallConditions);
  if (state_.edition == -1) log::Fatal(kSite, "Unable to retrieve the (requested) program edition!");

  ObjectMap& hidden = PartMap(state_.hidden_groups, part);
  ObjectMap& excluded = PartMap(state_.disabled_groups, part);
  ObjectMap& selected = PartMap(state_.selected_groups, part);
  hidden.DeselectAll();
  excluded.DeselectAll();
  selected.DeselectAll();

  // Condition first, then visibility, both always evaluated; true when the group is available.
  const auto evaluate = [this](const GroupDefinition& group, bool& condition, bool& visible) {
    log::Debug(kSite, L"InitGroups: evaluating '{}' condition", group.name);
    condition = Holds(group.condition, state_, true);
    log::Debug(kSite, L"InitGroups: evaluating '{}' visibility", group.name);
    visible = Holds(group.visibility, state_, true);
  };
  for (const auto& [name, group] : groups) {
    bool condition = false;
    bool visible = false;
    evaluate(group, condition, visible);
    excluded.Set(name, condition ? 0 : 1);
    hidden.Set(name, condition && !visible ? 1 : 0);
  }

  const std::int32_t current_edition = state_.edition;
  const std::int32_t installed_edition = GetInstalledEdition();
  std::set<std::wstring> deployed;
  if (keep_selection) {
    ObjectMap available(false);
    if (installed_edition == current_edition) {
      for (const auto& [name, group] : groups) {
        available.Set(name, !excluded.IsSelected(name) && !hidden.IsSelected(name) ? 1 : 0);
      }
    } else {
      // What the installed edition offered decides which groups are new to this one.
      state_.edition = installed_edition;
      log::Debug(kSite, L"InitGroups: evaluating conditions and visibilities for previous '{}' edition",
                 branding::GetProductDisplayName(installed_edition, true, state_.mLanguage));
      ExpandSymbols({part});
      for (const auto& [name, group] : groups) {
        bool condition = false;
        bool visible = false;
        evaluate(group, condition, visible);
        available.Set(name, condition && visible ? 1 : 0);
      }
      state_.edition = current_edition;
      ExpandSymbols({part});
    }

    ObjectMap recorded(false);
    selected = ObjectMap(false);
    const auto record = setup_state_.setup_ini.parts.find(part);
    if (record != setup_state_.setup_ini.parts.end()) {
      for (const auto& [name, value] : record->second.groups) {
        selected.Set(name, value);
        recorded.Set(name, 1);
      }
    }

    const auto tree = group_definitions_->selectionTrees.find(part);
    for (const auto& [name, group] : groups) {
      if (excluded.IsSelected(name) || hidden.IsSelected(name)) continue;
      if (tree == group_definitions_->selectionTrees.end() || !tree->second.nodeNames.count(name)) continue;
      if (available.IsSelected(name) && recorded.IsSelected(name)) continue;
      if (IsAutoDeploymentBlacklisted(name)) continue;
      deployed.insert(name);
      selected.Set(name, 1);
    }
  } else {
    log::Debug(kSite, L"InitGroups: evaluating default '{}' groups dependencies", part);
    state_.default_selection = true;
    EvaluateGroupDependencies(part, L"");
    state_.default_selection = false;
  }

  log::Debug(kSite, L"InitGroups: evaluating '{}' enabled flag", part);
  EvaluateEnabledFlags(part);
  log::Debug(kSite, L"InitGroups: evaluating '{}' indented flag", part);
  EvaluateIndentedFlags(part);

  const int op = state_.operation;
  if (part == L"program" && (op == kInstall || op == kChange || op == kUpdateProgram) && local_storage_) {
    const bool self_extracting = state_.IsSfxStart();
    for (const auto& [name, value] : local_storage_->components) {
      if (excluded.IsSelected(name)) continue;
      switch (value) {
        case 2:
          hidden.Set(name, 0);
          if (self_extracting || (op == kUpdateProgram && deployed.count(name))) {
            selected.Set(name, 0);
            log::Info(kSite, L"The group '{}' has been made unchecked", name);
          }
          log::Info(kSite, L"The group '{}' has been made visible", name);
          break;
        case 3:
          hidden.Set(name, 1);
          selected.Set(name, 0);
          log::Info(kSite, L"The group '{}' has been made unchecked and hidden", name);
          break;
        case 4:
          hidden.Set(name, 1);
          if (self_extracting) selected.Set(name, 0);
          log::Info(kSite, L"The group '{}' has been made hidden", name);
          break;
        default:
          if (IsAutoDeploymentBlacklisted(name)) break;
          if (selected.IsSelected(name) && value == 0) hidden.Set(name, 0);
          selected.Set(name, value == 1 ? 1 : 0);
          log::Info(kSite, L"The group state has been changed from config.def - '{}'={}", name, value);
          break;
      }
    }
  }

  for (const auto& [name, group] : groups) {
    const bool unhide = !keep_selection || installed_edition == current_edition;
    if (unhide && hidden.IsSelected(name) && selected.IsSelected(name)) hidden.Set(name, 0);
    if (excluded.IsSelected(name) || hidden.IsSelected(name)) selected.Set(name, 0);
  }
  PartMap(state_.initial_selected_groups, part) = selected;

  if (local_storage_) {
    PartMap(local_storage_->hidden_groups, part) = hidden;
    PartMap(local_storage_->excluded_groups, part) = excluded;
    PartMap(local_storage_->selected_groups, part) = selected;
    PartMap(local_storage_->initial_selected_groups, part) = PartMap(state_.initial_selected_groups, part);
    PartMap(local_storage_->enabled_groups, part) = PartMap(state_.enabled_groups, part);
    PartMap(local_storage_->indented_groups, part) = PartMap(state_.indented_groups, part);
  }
  return 0;
}

}  // namespace plx::mervik
