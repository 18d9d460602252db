// The condition kinds about the running engine as the repository layer declares them: their attributes,
// loading and saving. The engine's factory supplies their evaluations (engine/state); the bases here cannot
// evaluate, except "is-reboot-needed" with type "transaction", which reads the context's file transaction.
//
// Threading: one thread (see condition.h).
#pragma once

#include <string>

#include "script/conditions/condition.h"

namespace plx::repository {

// The kinds with a required "name" attribute (an empty value is accepted).
class ConditionWithName : public ICondition {
 public:
  // Raises "'{}' element does not include valid 'name' attribute!".
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  // Raises plx::exceptions::fatal "'{}' condition is not implemented yet!".
  bool Evaluate(ConditionContext& context) override;

  std::wstring name;
};

#define PLX_NAMED_CONDITION(Class, text)                     \
  class Class : public ConditionWithName {                   \
   public:                                                   \
    static constexpr const wchar_t* kName = text;            \
    const wchar_t* GetName() override { return kName; }      \
  }

PLX_NAMED_CONDITION(ConditionIsMode, L"is-mode");
PLX_NAMED_CONDITION(ConditionIsOperation, L"is-operation");
PLX_NAMED_CONDITION(ConditionIsCurrentEdition, L"is-edition");
PLX_NAMED_CONDITION(ConditionIsInstalledEdition, L"is-previous-edition");
PLX_NAMED_CONDITION(ConditionIsGroupSelected, L"is-group-installed");
PLX_NAMED_CONDITION(ConditionIsGroupBlacklisted, L"is-group-blacklisted");

#undef PLX_NAMED_CONDITION

class ConditionCommandLineParameter : public ConditionWithName {
 public:
  static constexpr const wchar_t* kName = L"is-commandline-parameter";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;

  std::wstring value;
};

// Only the engine can evaluate it.
class ConditionSetSelected : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"set-selected";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node, ConditionContext&) override {}
  void Save(pugi::xml_node element) override;
};

class ConditionIsRebootNeeded : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"is-reboot-needed";
  const wchar_t* GetName() override { return kName; }
  // Raises "'{}' element does not include valid 'type' attribute!".
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  // "transaction": the transaction's rebootNeeded flag; any other type is an error and false.
  bool Evaluate(ConditionContext& context) override;

  std::wstring type;
};

PLX_CONDITION_NEGATION(ConditionIsNotMode, ConditionIsMode, L"is-not-mode");
PLX_CONDITION_NEGATION(ConditionIsNotOperation, ConditionIsOperation, L"is-not-operation");
PLX_CONDITION_NEGATION(ConditionNotCommandLineParameter, ConditionCommandLineParameter, L"is-not-commandline-parameter");
PLX_CONDITION_NEGATION(ConditionIsNotCurrentEdition, ConditionIsCurrentEdition, L"is-not-edition");
PLX_CONDITION_NEGATION(ConditionIsNotInstalledEdition, ConditionIsInstalledEdition, L"is-not-previous-edition");
PLX_CONDITION_NEGATION(ConditionIsNotGroupSelected, ConditionIsGroupSelected, L"is-not-group-installed");
PLX_CONDITION_NEGATION(ConditionIsNotGroupBlacklisted, ConditionIsGroupBlacklisted, L"is-not-group-blacklisted");
PLX_CONDITION_NEGATION(ConditionIsNotRebootNeeded, ConditionIsRebootNeeded, L"is-not-reboot-needed");

// Whole-text comparison without regard to ASCII case.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b);

}  // namespace plx::repository
