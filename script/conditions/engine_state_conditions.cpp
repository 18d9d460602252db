/*
 * Loads and saves the attributes of the conditions about the running engine, and evaluates the one
 * that needs only the context's file transaction. The named kinds share ConditionWithName, which
 * reaches the concrete element name through the virtual GetName, so one Load and one Save serve
 * them all. Their evaluation has to come from overriding classes, since the shared one raises.
 */
#include "script/conditions/engine_state_conditions.h"

#include <cwchar>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A4", line); }

}  // namespace

// Equal lengths are required first, which keeps both indexes in range. Only A to Z are folded:
// "Transaction" matches "transaction", while accented letters must match exactly.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b) {
  const std::size_t n = std::wcslen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return true;
}

void ConditionWithName::Load(pugi::xml_node element, ConditionContext&) { name = xml::Required(element, GetName(), L"name"); }

void ConditionWithName::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  xml::AppendAttribute(element, L"name", name);
}

bool ConditionWithName::Evaluate(ConditionContext&) {
  // Raises instead of returning false, because a negation would turn false into true and hide that
  // no evaluation exists.
  throw exceptions::fatal(fmt::format(L"'{}' condition is not implemented yet!", GetName()));
}

void ConditionCommandLineParameter::Load(pugi::xml_node element, ConditionContext& context) {
  ConditionWithName::Load(element, context);
  // A missing attribute and an empty one both end as an empty text.
  value = xml::Attribute(element, L"value").value_or(std::wstring());
}

void ConditionCommandLineParameter::Save(pugi::xml_node element) {
  ConditionWithName::Save(element);
  xml::AppendAttribute(element, L"value", value);
}

// The class leaves Evaluate pure and so stays abstract; a derived class that evaluates can inherit
// this Save and keep the element name.
void ConditionSetSelected::Save(pugi::xml_node element) { xml::SetName(element, kName); }

void ConditionIsRebootNeeded::Load(pugi::xml_node element, ConditionContext&) {
  type = xml::Required(element, GetName(), L"type");
}

void ConditionIsRebootNeeded::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  xml::AppendAttribute(element, L"type", type);
}

bool ConditionIsRebootNeeded::Evaluate(ConditionContext& context) {
  // Load accepts any type text, so an unknown one shows up only here, at each evaluation.
  if (!EqualsIgnoringCase(type, L"transaction")) {
    log::Error(Site(__LINE__), L"ConditionIsRebootNeeded: invalid type '{}'!", type);
    return false;
  }
  const bool needed = context.mTransaction.rebootNeeded;
  log::Debug(Site(__LINE__), L"ConditionIsRebootNeeded: {} reboot {} needed", type, needed ? L"is" : L"is not");
  return needed;
}

}  // namespace plx::repository
