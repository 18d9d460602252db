// The condition kinds about stored values: registry keys and values, INI sections and keys, and values in
// JSON texts. Paths, keys and the JSON text pass through the context's symbols first; an unreadable store
// makes the condition false.
//
// Threading: one thread (see condition.h).
#pragma once

#include <string>

#include "script/conditions/condition.h"

namespace plx::repository {

// Children root-key (required), key, name and wow-target ("Native" unless given). Without a name child it
// tests the key; with an empty one, the key's default value.
class ConditionRegistryValueExists : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"registry-value-exists";
  const wchar_t* GetName() override { return kName; }
  // Raises "'{}' element does not include valid 'root-key' attribute!".
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring rootKey, key, name, wowTarget = L"Native";
  bool hasName = false;
};

// Attributes file and section (required), key and value. The value is compared exactly, unexpanded.
class ConditionIniValueExists : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"ini-value-exists";
  const wchar_t* GetName() override { return kName; }
  // Raises "'{}' element does not include valid 'file' attribute!" or the same for 'section'.
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring file, section, key, value;
  bool hasKey = false, hasValue = false;
};

// Attributes content or file (content wins), path (members separated by "/") and value.
class ConditionJsonHasValue : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"json-has-value";
  const wchar_t* GetName() override { return kName; }
  // Raises "'{}' element does not include valid 'content' or 'file' attribute!" or the 'path' message.
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring content, file, path, value;
  bool hasContent = false, hasFile = false, hasValue = false;
};

PLX_CONDITION_NEGATION(ConditionRegistryValueDoesNotExist, ConditionRegistryValueExists,
                       L"registry-value-does-not-exist");
PLX_CONDITION_NEGATION(ConditionIniValueDoesNotExist, ConditionIniValueExists, L"ini-value-does-not-exist");
PLX_CONDITION_NEGATION(ConditionJsonHasNotValue, ConditionJsonHasValue, L"json-has-not-value");

}  // namespace plx::repository
