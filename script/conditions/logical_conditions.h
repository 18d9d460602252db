// The logical condition kinds: "and-list", "or-list", "not", "boolean" and "for-each" (its children once
// for every user whose registry hive is loaded, with the user's folders, name and SID as symbols).
// "and-list" also reads every condition container of the scripts.
//
// Threading: one thread (see condition.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/conditions/condition.h"

namespace plx::repository {

// Loads each element child through the context's factory; a child that raises a framework exception is
// logged as a warning and left out.
void LoadChildConditions(pugi::xml_node element, ConditionContext& context,
                         std::vector<std::shared_ptr<ICondition>>& children);
void SaveChildConditions(pugi::xml_node element, const std::vector<std::shared_ptr<ICondition>>& children);
bool EvaluateAll(const std::vector<std::shared_ptr<ICondition>>& children, ConditionContext& context);

class ConditionAnd : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"and-list";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::vector<std::shared_ptr<ICondition>> children;
};

class ConditionOr : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"or-list";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::vector<std::shared_ptr<ICondition>> children;
};

class ConditionNot : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"not";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  // Without an inner condition (its creation failed) it is written as the negation of a true "boolean",
  // which reads back with the same meaning.
  void Save(pugi::xml_node element) override;
  // Without an inner condition: false.
  bool Evaluate(ConditionContext& context) override;

  std::shared_ptr<ICondition> inner;
};

class ConditionBoolean : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"boolean";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext&) override { return value; }

  bool value = false;
};

class ConditionFor : public ConditionAnd {
 public:
  static constexpr const wchar_t* kName = L"for-each";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring type;
  std::wstring op;  // "operator"
};

}  // namespace plx::repository
