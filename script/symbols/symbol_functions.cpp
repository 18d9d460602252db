// The functional symbols %REG[…]%, %PROPERTY[…]%, %MATH[…]%, %CMDLINE[…]% and %GSM[…]%.
#include <cwchar>
#include <optional>
#include <vector>

#include "base/log/front_end.h"
#include "framework/settings/src/property/settings.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"
#include "script/command_line/command_line.h"
#include "script/expressions/expression.h"
#include "script/symbols/sym_hlp.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "5A31C0E3", line); }

// The fields of "%NAME[f1,…,fn]…" as the scan "%%NAME[%[^,],…,%[^]]" reads them: each field at least one
// character, ended by a comma (the last by "]"); nothing is checked after the last field.
std::optional<std::vector<std::wstring>> Fields(const std::wstring& text, const wchar_t* name, std::size_t count) {
  const std::wstring head = std::wstring(L"%") + name + L"[";
  if (text.compare(0, head.size(), head) != 0) return std::nullopt;
  std::vector<std::wstring> fields;
  std::size_t i = head.size();
  for (std::size_t k = 0; k < count; ++k) {
    const wchar_t end = k + 1 < count ? L',' : L']';
    const std::size_t from = i;
    while (i < text.size() && text[i] != end) ++i;
    if (i == from) return std::nullopt;
    fields.push_back(text.substr(from, i - from));
    if (k + 1 < count) {
      if (i >= text.size()) return std::nullopt;
      ++i;
    }
  }
  return fields;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  const std::size_t n = std::wcslen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

HKEY Root(const std::wstring& name) {
  const auto handle = [](unsigned long value) {
    return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(value)));
  };
  static const struct {
    const wchar_t* name;
    unsigned long value;
  } roots[] = {{L"HKEY_CLASSES_ROOT", 0x80000000}, {L"HKEY_CURRENT_USER", 0x80000001},
               {L"HKEY_LOCAL_MACHINE", 0x80000002}, {L"HKEY_USERS", 0x80000003},
               {L"HKEY_PERFORMANCE_DATA", 0x80000004}, {L"HKEY_PERFORMANCE_TEXT", 0x80000050},
               {L"HKEY_PERFORMANCE_NLSTEXT", 0x80000060}, {L"HKEY_CURRENT_CONFIG", 0x80000005},
               {L"HKEY_DYN_DATA", 0x80000006}, {L"HKEY_CURRENT_USER_LOCAL_SETTINGS", 0x80000007}};
  for (const auto& root : roots) {
    if (EqualsNoCase(name, root.name)) return handle(root.value);
  }
  return HKEY_LOCAL_MACHINE;
}

REGSAM View(const std::wstring& name) {
  if (EqualsNoCase(name, L"Wow32")) return KEY_WOW64_32KEY;
  if (EqualsNoCase(name, L"Wow64")) return KEY_WOW64_64KEY;
  return 0;
}

std::wstring RegistryValue(const std::vector<std::wstring>& f, std::wstring fallback) {
  const HKEY root = Root(f[0]);
  const REGSAM view = View(f[3]);
  std::wstring text;
  if (registry::get_string(root, f[1].c_str(), f[2].c_str(), text, view)) return text;
  DWORD dword = 0;
  if (registry::get_dword(root, f[1].c_str(), f[2].c_str(), dword, view)) return std::to_wstring(dword);
  std::uint64_t qword = 0;
  if (registry::get_qword(root, f[1].c_str(), f[2].c_str(), qword, view)) return std::to_wstring(qword);
  return fallback;
}

// The settings read of the process's settings module; nothing when the property cannot be read.
std::optional<std::wstring> ReadProperty(const std::wstring& path) {
  try {
    const std::shared_ptr<settings::ISettingsModule> module = settings::AcquireSettingsModule();
    std::wstring value;
    if (!module || module->GetPropertyOrDefaultString(path.c_str(), &value) != 0) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::wstring Math(const std::wstring& expression) {
  std::vector<ExpressionValue> postfix;
  if (!ExpressionParser::ToPostfix(expression, postfix)) {
    log::Error(Site(__LINE__), L"SymHlp: {}", postfix.front().text);
    return {};
  }
  ExpressionValue result;
  if (!ExpressionEvaluator::Evaluate(postfix, {}, result)) {
    log::Error(Site(__LINE__), L"SymHlp: {} in '{}'", result.text, expression);
    return {};
  }
  std::wstring value = result.ToText();
  log::Debug(Site(__LINE__), L"SymHlp: '{}' resolved to '{}'", expression, value);
  return value;
}

std::wstring CommandLineOption(const std::wstring& option) {
  const mervik::CommandLine line(GetCommandLineW());
  const std::wstring* value = line.FindOption(option.data(), option.size());
  return value ? *value : std::wstring();
}

std::wstring SystemMetric(const std::wstring& index) {
  const long n = std::wcstol(index.c_str(), nullptr, 10);
  if (n < 1 || n > 0x7fffffff) return {};
  return std::to_wstring(GetSystemMetrics(static_cast<int>(n)));
}

}  // namespace

bool SymHlp::ExpandFunction(const std::wstring& text, SymbolEntry& result) {
  result = SymbolEntry{};
  std::wstring& value = result.value;
  if (auto f = Fields(text, L"REG", 5)) {
    value = RegistryValue(*f, (*f)[4]);
  } else if (auto f4 = Fields(text, L"REG", 4)) {
    value = RegistryValue(*f4, {});
  } else if (auto p = Fields(text, L"PROPERTY", 2)) {
    value = ReadProperty((*p)[0]).value_or((*p)[1]);
  } else if (auto p1 = Fields(text, L"PROPERTY", 1)) {
    value = ReadProperty((*p1)[0]).value_or(std::wstring());
  } else if (auto m = Fields(text, L"MATH", 1)) {
    value = Math((*m)[0]);
  } else if (auto c = Fields(text, L"CMDLINE", 1)) {
    value = CommandLineOption((*c)[0]);
  } else if (auto g = Fields(text, L"GSM", 1)) {
    value = SystemMetric((*g)[0]);
  } else {
    return false;
  }
  if (value.size() > 2 && value[1] == L':' && value[2] == L'\\') {
    result.type = kSymbolPath;
    if (value.back() != L'\\') value += L'\\';
  }
  return true;
}

}  // namespace plx::repository
