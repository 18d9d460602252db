// "for-each": the children evaluated once for every user whose registry hive is loaded.
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "script/conditions/logical_conditions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "script/symbols/user_symbols.h"
#include "system/processes/security/user_profiles.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A2", line); }

std::wstring Required(const pugi::xml_node& element, const wchar_t* name) {
  std::optional<std::wstring> value = xml::Attribute(element, name);
  if (!value) {
    throw exceptions::error(exceptions::error_formatted, -1, L"'{}' element does not include valid '{}' attribute!",
                            std::wstring(ConditionFor::kName), std::wstring(name));
  }
  return *value;
}

// Always throws, so Load goes on past a check only with a value that passed it.
void Invalid(const wchar_t* attribute, const std::wstring& value) {
  throw exceptions::error(exceptions::error_formatted, -1, L"'{}' element includes invalid '{}' value '{}'!",
                          std::wstring(ConditionFor::kName), std::wstring(attribute), value);
}

}  // namespace

// Both attributes are checked before the children are loaded, so a bad element raises with its
// child list untouched. The match is case-sensitive: "And" is refused.
void ConditionFor::Load(pugi::xml_node element, ConditionContext& context) {
  type = Required(element, L"type");
  if (type != L"user") Invalid(L"type", type);
  op = Required(element, L"operator");
  if (op != L"and" && op != L"or") Invalid(L"operator", op);
  LoadChildConditions(element, context, children);
}

void ConditionFor::Save(pugi::xml_node element) {
  xml::AppendAttribute(element, L"type", type);
  xml::AppendAttribute(element, L"operator", op);
  xml::SetName(element, kName);
  SaveChildConditions(element, children);
}

bool ConditionFor::Evaluate(ConditionContext& context) {
  if (type != L"user") {
    log::Error(Site(__LINE__), L"ConditionFor: Unable to execute with unknown type {}", type);
    return false;
  }
  // Stays false when no user is enumerated, whichever operator is set.
  bool result = false;
  try {
    for (const systools::UserProfile& user : systools::EnumerateUserSids(false, false)) {
      // The children read the current user through these symbols, so they must be set before
      // EvaluateAll runs for that user.
      SetUserSymbols(context.mSymbols, user, {});
      const bool flag = EvaluateAll(children, context);
      result = flag;
      // Stops at the first user who decides the outcome. With "and" and users giving true, false,
      // true, the second pass leaves result false and the third user is not tried; with "or" the
      // first true ends the loop. Without a break all users agreed, so the last flag is the
      // answer.
      if (op == L"and" ? !flag : flag) break;
    }
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), "ConditionFor: Unable to enum users' profiles, code {}", e.code());
  }
  // Reached after a full loop, an early break and a caught exception alike, so the last user's
  // symbols do not linger for later conditions.
  ClearUserSymbols(context.mSymbols, {});
  return result;
}

}  // namespace plx::repository
