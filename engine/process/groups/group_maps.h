// The per-part group maps of a run as the install-group evaluation reads them: a part's map created on
// first use (nothing selected), and a group's flag in it (its entry, else the map's all-selected answer).
//
// Threading: the run's main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "packages/descriptions/object_map.h"
#include "script/conditions/condition.h"
#include "script/context/contexts.h"

namespace plx::mervik {

using GroupMapsByPart = std::map<std::wstring, ObjectMap>;

// The result for definitions that do not hold the part (or are missing).
constexpr std::uint32_t kDefinitionsMissing = 0xA10C;
// String 10096, "Checking install conditions".
constexpr std::uint32_t kCheckingInstallConditions = 10096;
// The part whose groups and actions are never evaluated by the engine.
constexpr const wchar_t* kVusk2 = L"Vusk2";

inline ObjectMap& PartMap(GroupMapsByPart& maps, const std::wstring& part) {
  return maps.try_emplace(part, false).first->second;
}

inline bool GroupFlag(const GroupMapsByPart& maps, const std::wstring& part, const std::wstring& group) {
  const auto found = maps.find(part);
  return found != maps.end() && found->second.IsSelected(group);
}

inline bool SameMap(const ObjectMap& a, const ObjectMap& b) {
  return a.entries() == b.entries() && a.all_selected() == b.all_selected() && a.tag == b.tag;
}

// An absent condition answers `absent`.
inline bool Holds(const std::shared_ptr<repository::ICondition>& condition, repository::ConditionContext& context,
                  bool absent) {
  return condition ? condition->Evaluate(context) : absent;
}

}  // namespace plx::mervik
