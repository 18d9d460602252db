// The single evaluation passes over a part's groups that the GUI can also ask for: the dependencies until
// the selection settles, and the enabled and indented flags.
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "5B0C7E43", __LINE__);

// Dependencies read the selection, so each pass can change what the next computes; a cycle ends here.
constexpr int kMaxDependencyPasses = 8;

}  // namespace

const std::map<std::wstring, GroupDefinition>* MervikProcess::GroupsOfPart(const std::wstring& part) const {
  if (!group_definitions_) return nullptr;
  const auto found = group_definitions_->partGroups.find(part);
  return found == group_definitions_->partGroups.end() ? nullptr : &found->second;
}

void MervikProcess::EvaluateGroupDependencies(const std::wstring& part, const std::wstring& changed_group) {
  const std::map<std::wstring, GroupDefinition>* groups = GroupsOfPart(part);
  if (!groups) return;
  std::vector<std::wstring> order;
  for (const auto& [name, group] : *groups) {
    if (name != changed_group) order.push_back(name);
  }
  if (!changed_group.empty()) order.push_back(changed_group);

  const ObjectMap& excluded = PartMap(state_.disabled_groups, part);
  const ObjectMap& hidden = PartMap(state_.hidden_groups, part);
  ObjectMap& selected = PartMap(state_.selected_groups, part);
  for (int pass = 1;; ++pass) {
    const ObjectMap before = selected;
    for (const std::wstring& name : order) {
      const auto group = groups->find(name);
      if (group == groups->end()) continue;
      const GroupDefinition& definition = group->second;
      // Nothing forces a group without a dependency: the recorded selection or the run's choice stands,
      // value and all (the defaults' pass alone selects it).
      const bool excluded_group = excluded.IsSelected(name);
      if (!excluded_group && !definition.hasDependency && !state_.default_selection && selected.entries().count(name)) {
        continue;
      }
      bool select = !excluded_group && Holds(definition.dependency, state_, true);
      if (select && state_.default_selection && hidden.IsSelected(name)) select = false;
      selected.Set(name, select ? 1 : 0);
    }
    if (SameMap(selected, before)) return;
    if (pass == kMaxDependencyPasses) {
      log::Error(kSite, "Unable to evaluate group dependencies!");
      return;
    }
  }
}

void MervikProcess::EvaluateEnabledFlags(const std::wstring& part) {
  const std::map<std::wstring, GroupDefinition>* groups = GroupsOfPart(part);
  if (!groups) return;
  ObjectMap& enabled = PartMap(state_.enabled_groups, part);
  for (const auto& [name, group] : *groups) enabled.Set(name, Holds(group.enabled, state_, true) ? 1 : 0);
}

void MervikProcess::EvaluateIndentedFlags(const std::wstring& part) {
  const std::map<std::wstring, GroupDefinition>* groups = GroupsOfPart(part);
  if (!groups) return;
  ObjectMap& indented = PartMap(state_.indented_groups, part);
  for (const auto& [name, group] : *groups) indented.Set(name, Holds(group.indent, state_, false) ? 1 : 0);
}

}  // namespace plx::mervik
