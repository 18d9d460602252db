#include <cwchar>
#include <regex>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "framework/strings/hex.h"
#include "platform/base/wide.h"
#include "script/actions/registry/registry_actions.h"
#include "script/actions/registry/registry_mapping.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"
#include "system/processes/security/privileges.h"
#include "system/registry/key.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "91D4C6B3", line); }

struct ValueChild {
  const char* name;
  int kind;
};
// Looked for in this order; the first present decides the kind.
constexpr ValueChild kValueChildren[] = {
    {"value-string-expand", ActionSetRegistry::kStringExpand},
    {"value-string", ActionSetRegistry::kString},
    {"value-dword", ActionSetRegistry::kDword},
    {"value-dword-expand", ActionSetRegistry::kDwordExpand},
    {"value-binary", ActionSetRegistry::kBinary},
    {"value-multi-string-expand", ActionSetRegistry::kMultiStringExpand},
    {"value-multi-string-add", ActionSetRegistry::kMultiStringAdd},
    {"value-multi-string-remove", ActionSetRegistry::kMultiStringRemove},
};

const char* ChildOfKind(int kind) {
  for (const ValueChild& child : kValueChildren) {
    if (child.kind == kind) return child.name;
  }
  return nullptr;
}

std::wstring Joined(const std::vector<std::wstring>& strings) {
  std::wstring out;
  for (const std::wstring& s : strings) {
    if (!out.empty()) out += L';';
    out += s;
  }
  return out;
}

[[noreturn]] void RaiseLastError(const std::wstring& text) {
  const DWORD code = GetLastError();
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(code), L"{}, status {}", text, code);
}

}  // namespace

void ActionSetRegistry::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  action_xml::ChildText(element, "root-key", mRootKey);
  action_xml::ChildText(element, "key", mKey);
  action_xml::ChildText(element, "name", mName);
  mKind = kNone;
  for (const ValueChild& child : kValueChildren) {
    const pugi::xml_node node = element.child(child.name);
    if (!node) continue;
    mKind = child.kind;
    const std::wstring text = strings::to_wide_utf8(node.child_value());
    switch (child.kind) {
      case kStringExpand: mExpandString = text; break;
      case kString: mString = text; break;
      case kDword: mNumber = node.text().as_uint(); break;
      case kDwordExpand: mNumberText = text; break;
      case kBinary:
        if (!strings::HexStringToBytes(text, mBytes)) {
          throw exceptions::error(exceptions::error_formatted, ERROR_INVALID_DATA,
                                  L"'{}' element includes invalid 'value-binary' CDATA '{}'!", std::wstring(GetName()),
                                  text);
        }
        break;
      default:
        mStrings.clear();
        for (const pugi::xml_node item : element.children(child.name)) {
          mStrings.push_back(strings::to_wide_utf8(item.child_value()));
        }
        break;
    }
    break;
  }
  if (mKind == kNone) log::Error(Site(__LINE__), L"'{}' action has no valid value element!", std::wstring(GetName()));
  action_xml::ChildText(element, "wow-target", mWowTarget);
}

void ActionSetRegistry::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "root-key", mRootKey);
  action_xml::AppendChild(element, "key", mKey);
  action_xml::AppendChild(element, "name", mName);
  switch (mKind) {
    case kStringExpand: action_xml::AppendChild(element, ChildOfKind(mKind), mExpandString); break;
    case kString: action_xml::AppendChild(element, ChildOfKind(mKind), mString); break;
    case kDwordExpand: action_xml::AppendChild(element, ChildOfKind(mKind), mNumberText); break;
    case kDword: action_xml::AppendChild(element, ChildOfKind(mKind), std::to_wstring(mNumber)); break;
    case kBinary: action_xml::AppendChild(element, ChildOfKind(mKind), strings::BytesToHexStringW(mBytes)); break;
    case kMultiStringExpand:
    case kMultiStringAdd:
    case kMultiStringRemove:
      for (const std::wstring& s : mStrings) action_xml::AppendChild(element, ChildOfKind(mKind), s);
      break;
    default: break;
  }
  if (!mWowTarget.empty()) action_xml::AppendChild(element, "wow-target", mWowTarget);
  SaveCommon(element);
}

void ActionSetRegistry::WriteMultiString(HKEY root, const std::wstring& key, const std::wstring& name,
                                         const std::vector<std::wstring>& strings, REGSAM view, const wchar_t* form,
                                         const std::wstring& shown, const std::wstring& detail) {
  std::wstring data;
  for (const std::wstring& s : strings) {
    data += s;
    data += L'\0';
  }
  data += L'\0';
  if (strings.empty()) data += L'\0';
  const std::wstring line = fmt::format(L"{}: {}\\{}['{}' = ({}) {}]", std::wstring(GetName()), mRootKey, key, name,
                                        std::wstring(form), shown);
  if (!registry::set_raw(root, key.c_str(), name.c_str(), data.data(),
                         static_cast<DWORD>(data.size() * sizeof(wchar_t)), REG_MULTI_SZ, view)) {
    RaiseLastError(line + L" has failed");
  }
  log::Info(Site(__LINE__), L"{}{}", line, detail);
}

void ActionSetRegistry::Attempt(ActionContext& context, bool& deferred) {
  const std::wstring name_of = GetName();
  const HKEY root = RootMapping(mRootKey);
  const REGSAM view = TargetView(mWowTarget);
  const std::wstring key = context.mSymbols.ExpandPath(mKey);
  const std::wstring name = context.mSymbols.ExpandPath(mName);
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    deferred = true;
    return;
  }
  bool removed = false;
  try {
    registry::key_path path(root, key);
    path.flags = view;
    removed = registry::key_vessel(path).remove_volatile_in_path();
  } catch (const exceptions::detail::base&) {
    removed = false;  // a prefix that cannot be read is not volatile
  }
  if (removed) {
    log::Warning(Site(__LINE__), L"{}: some part of the key '{}' was volatile, that keys/subkeys were deleted!", name_of,
                 key);
  }
  if (mKind != kMultiStringRemove && !registry::create_key(root, key.c_str(), view)) {
    const DWORD code = GetLastError();
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(code),
                            L"{}: plx::registry::CreateKey('{}\\{}') has failed with code {}", name_of, mRootKey, key,
                            code);
  }

  const auto prefix = [&](const wchar_t* form, const std::wstring& shown) {
    return fmt::format(L"{}: {}\\{}['{}' = ({}) {}]", name_of, mRootKey, key, name, std::wstring(form), shown);
  };
  switch (mKind) {
    case kStringExpand:
    case kString: {
      const std::wstring value = mKind == kString ? mString : context.mSymbols.ExpandPath(mExpandString);
      const std::wstring line = prefix(L"string", value);
      if (!registry::set_string(root, key.c_str(), name.c_str(), value.c_str(), REG_SZ, view)) {
        RaiseLastError(line + L" has failed");
      }
      log::Info(Site(__LINE__), std::wstring_view(line));
      return;
    }
    case kDwordExpand:
    case kDword: {
      std::uint32_t number = mNumber;
      if (mKind == kDwordExpand) {
        number = 0;
        const std::wstring text = context.mSymbols.ExpandPath(mNumberText);
        unsigned value = 0;
        if (std::swscanf(text.c_str(), L"%u", &value) == 1) number = value;
      }
      const std::wstring line = prefix(L"dword", std::to_wstring(number));
      if (!registry::set_raw(root, key.c_str(), name.c_str(), &number, 4, REG_DWORD, view)) {
        RaiseLastError(line + L" has failed");
      }
      log::Info(Site(__LINE__), std::wstring_view(line));
      return;
    }
    case kBinary: {
      const std::wstring line = prefix(L"binary", strings::BytesToHexStringW(mBytes));
      if (!registry::set_raw(root, key.c_str(), name.c_str(), mBytes.data(), static_cast<DWORD>(mBytes.size()),
                             REG_BINARY, view)) {
        RaiseLastError(line + L" has failed");
      }
      log::Info(Site(__LINE__), std::wstring_view(line));
      return;
    }
    case kMultiStringExpand: {
      std::vector<std::wstring> strings;
      for (const std::wstring& s : mStrings) strings.push_back(context.mSymbols.ExpandPath(s));
      WriteMultiString(root, key, name, strings, view, L"multistring", Joined(strings), {});
      return;
    }
    case kMultiStringAdd:
    case kMultiStringRemove: {
      const bool add = mKind == kMultiStringAdd;
      const wchar_t* form = add ? L"multistring-add" : L"multistring-remove";
      std::vector<std::wstring> given;
      for (const std::wstring& s : mStrings) given.push_back(context.mSymbols.ExpandPath(s));
      const std::wstring shown = Joined(given);
      std::vector<std::wstring> existing;
      if (!registry::get_multi_string(root, key.c_str(), name.c_str(), existing, view)) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
          SetLastError(code);
          RaiseLastError(prefix(form, shown) + L" cannot be modified");
        }
        existing.clear();
        if (!add) {
          log::Info(Site(__LINE__), L"{} does not exist", prefix(form, shown));
          return;
        }
      }
      if (add) {
        for (const std::wstring& s : given) {
          bool present = false;
          for (const std::wstring& e : existing) present = present || platform::iequals(e, s);
          if (!present) existing.push_back(s);
        }
        WriteMultiString(root, key, name, existing, view, form, shown, {});
        return;
      }
      std::vector<std::wstring> removed_entries;
      for (const std::wstring& pattern : given) {
        std::wregex expression;
        try {
          expression.assign(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
          throw exceptions::error(exceptions::error_formatted, ERROR_INVALID_DATA, L"{} has an invalid pattern '{}'!",
                                  prefix(form, shown), pattern);
        }
        std::vector<std::wstring> kept;
        for (std::wstring& e : existing) {
          if (std::regex_match(e, expression)) {
            removed_entries.push_back(std::move(e));
          } else {
            kept.push_back(std::move(e));
          }
        }
        existing = std::move(kept);
      }
      WriteMultiString(root, key, name, existing, view, form, shown, L" removed (" + Joined(removed_entries) + L")");
      return;
    }
    default:
      throw exceptions::error(exceptions::error_formatted, ERROR_INVALID_DATA, L"{}: mValueType={} is not handled!",
                              name_of, mKind);
  }
}

std::int32_t ActionSetRegistry::Execute(ActionContext& context) {
  systools::ThreadPrivileges privileges;
  for (int attempt = 0;; ++attempt) {
    try {
      bool deferred = false;
      Attempt(context, deferred);
      return 0;
    } catch (const exceptions::error& e) {
      if (e.code() == ERROR_ACCESS_DENIED && attempt == 0) {
        try {
          privileges.Adjust(true, L"SeRestorePrivilege");
          continue;
        } catch (const exceptions::detail::base&) {
          // the first failure stands
        }
      }
      log::Error(Site(__LINE__), std::string_view(e.what()));
      return e.code();
    } catch (const exceptions::detail::base& e) {
      log::Error(Site(__LINE__), std::string_view(e.what()));
      return e.code();
    }
  }
}

bool ActionSetRegistry::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionSetRegistry*>(other.get());
  if (!that || !platform::iequals(that->mRootKey, mRootKey) || !platform::iequals(that->mKey, mKey) ||
      !platform::iequals(that->mName, mName) || !platform::iequals(that->mWowTarget, mWowTarget) ||
      that->mKind != mKind) {
    return false;
  }
  if (mKind == kMultiStringAdd || mKind == kMultiStringRemove) return that->mStrings == mStrings;
  return true;
}

}  // namespace plx::repository
