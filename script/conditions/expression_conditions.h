// The conditions that compute with values written in the script: "expression" (the expression language
// after symbol expansion) and the comparisons "is-less", "is-greater", "is-equal" and "is-not-equal" (as
// numbers, as texts, or as four-part versions).
//
// Threading: one thread (see condition.h).
#pragma once

#include <string>

#include "script/conditions/condition.h"

namespace plx::repository {

class ConditionExpression : public ICondition {
 public:
  static constexpr const wchar_t* kName = L"expression";
  const wchar_t* GetName() override { return kName; }
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;
  bool Evaluate(ConditionContext& context) override;

  std::wstring value;
};

class ConditionCompare : public ICondition {
 public:
  void Load(pugi::xml_node element, ConditionContext& context) override;
  void Save(pugi::xml_node element) override;

  std::wstring left;
  std::wstring right;
  std::wstring offset;
  std::wstring type;

 protected:
  // The comparison of `kind` ("<", ">", "==", "!=") of the expanded operands.
  bool Compare(ConditionContext& context, const wchar_t* kind);
};

#define PLX_CONDITION_COMPARE(Name, text, op)                                       \
  class Name : public ConditionCompare {                                            \
   public:                                                                          \
    static constexpr const wchar_t* kName = text;                                   \
    const wchar_t* GetName() override { return kName; }                             \
    bool Evaluate(ConditionContext& context) override { return Compare(context, op); } \
  }

PLX_CONDITION_COMPARE(ConditionCompareIsLess, L"is-less", L"<");
PLX_CONDITION_COMPARE(ConditionCompareIsGreater, L"is-greater", L">");
PLX_CONDITION_COMPARE(ConditionCompareIsEqual, L"is-equal", L"==");
PLX_CONDITION_COMPARE(ConditionCompareIsNotEqual, L"is-not-equal", L"!=");

#undef PLX_CONDITION_COMPARE

}  // namespace plx::repository
