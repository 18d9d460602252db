// reg.exe's query, add, delete and export over the platform's registry functions.
#include "tools/machine/reg_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/files/detail/paths.h"
#include "platform/registry/detail/registry_values.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::iequals;
using plx::platform::to_utf8;

constexpr const char* k_success = "The operation completed successfully.\n";
constexpr const char* k_not_found = "ERROR: The system was unable to find the specified registry key or value.\n";

struct root_name {
  const wchar_t* abbreviation;
  const wchar_t* full;
  HKEY key;
};

const root_name k_roots[] = {
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {L"HKU", L"HKEY_USERS", HKEY_USERS},
    {L"HKCC", L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

void out(const std::wstring& text) { std::fputs(to_utf8(text).c_str(), stdout); }

int fail(const std::wstring& message) {
  std::fputs(to_utf8(L"ERROR: " + message + L"\n").c_str(), stderr);
  return 1;
}

int fail_usage(const wchar_t* command, const std::wstring& message) {
  return fail(message + L"\nType \"REG " + command + L" /?\" for usage.");
}

int fail_code(LSTATUS st) {
  if (st == ERROR_FILE_NOT_FOUND) {
    std::fputs(k_not_found, stderr);
    return 1;
  }
  return fail(plx::platform::system_message(static_cast<DWORD>(st)));
}

bool confirm(const std::wstring& question) {
  out(question + L" (Yes/No)? ");
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

struct key_name {
  HKEY root = nullptr;
  std::wstring root_full;
  std::wstring subkey;
  std::wstring display() const { return subkey.empty() ? root_full : root_full + L"\\" + subkey; }
};

bool parse_key(const std::wstring& text, key_name& k) {
  if (text.rfind(L"\\\\", 0) == 0) return false;  // remote machines are not reachable
  const std::size_t cut = text.find(L'\\');
  const std::wstring root = text.substr(0, cut);
  for (const auto& r : k_roots) {
    if (iequals(root, r.abbreviation) || iequals(root, r.full)) {
      k.root = r.key;
      k.root_full = r.full;
      k.subkey = cut == std::wstring::npos ? L"" : text.substr(cut + 1);
      while (!k.subkey.empty() && k.subkey.back() == L'\\') k.subkey.pop_back();
      return true;
    }
  }
  return false;
}

struct options {
  std::vector<std::wstring> positional;
  std::optional<std::wstring> value;  // /v
  bool default_value = false;         // /ve
  bool all_values = false;            // /va
  bool recurse = false;               // /s (query)
  std::optional<std::wstring> type, data, separator;
  std::optional<std::wstring> pattern;  // /f (query): what to search for
  bool in_keys = false, in_data = false, in_value_names = false;  // /k, /d, bare /v (query /f)
  bool case_sensitive = false, exact = false;                     // /c, /e
  bool force = false;
  bool overwrite = false;  // /y
  REGSAM view = 0;
  std::wstring error;
};

// `is_query`: /f names the search pattern and /v may stand without a name (search value names).
options parse_options(int argc, wchar_t** argv, bool s_takes_separator, bool is_query) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    auto next = [&]() -> std::optional<std::wstring> {
      if (i + 1 >= argc) {
        o.error = L"Invalid syntax.";
        return std::nullopt;
      }
      return std::wstring(argv[++i]);
    };
    const bool bare = i + 1 >= argc || (argv[i + 1][0] == L'/' && argv[i + 1][1] != L'\0');
    if (iequals(a, L"/v") && is_query && bare) {
      o.in_value_names = true;
    } else if (iequals(a, L"/v")) {
      o.value = next();
    } else if (is_query && iequals(a, L"/f")) {
      o.pattern = next();
    } else if (is_query && iequals(a, L"/k")) {
      o.in_keys = true;
    } else if (is_query && iequals(a, L"/d")) {
      o.in_data = true;
    } else if (is_query && iequals(a, L"/c")) {
      o.case_sensitive = true;
    } else if (is_query && iequals(a, L"/e")) {
      o.exact = true;
    } else if (iequals(a, L"/ve")) {
      o.default_value = true;
    } else if (iequals(a, L"/va")) {
      o.all_values = true;
    } else if (iequals(a, L"/s")) {
      if (s_takes_separator) {
        o.separator = next();
      } else {
        o.recurse = true;
      }
    } else if (iequals(a, L"/t")) {
      o.type = next();
    } else if (iequals(a, L"/d")) {
      o.data = next();
    } else if (iequals(a, L"/f")) {
      o.force = true;
    } else if (iequals(a, L"/y")) {
      o.overwrite = true;
    } else if (iequals(a, L"/reg:32")) {
      o.view = KEY_WOW64_32KEY;
    } else if (iequals(a, L"/reg:64")) {
      o.view = KEY_WOW64_64KEY;
    } else if (!a.empty() && a[0] == L'/') {
      o.error = L"Invalid syntax.";
    } else {
      o.positional.push_back(a);
    }
    if (!o.error.empty()) break;
  }
  if (o.value && (o.default_value || o.all_values)) o.error = L"Invalid syntax.";
  const bool search_options = o.in_keys || o.in_data || o.in_value_names || o.case_sensitive || o.exact;
  if (o.error.empty() && search_options && !o.pattern) o.error = L"Invalid syntax.";
  if (o.error.empty() && o.pattern && (o.value || o.default_value)) o.error = L"Invalid syntax.";
  return o;
}

struct value {
  std::wstring name;
  DWORD type = 0;
  std::vector<BYTE> data;  // the caller's form: wchar_t text for string types
};

std::wstring text_of(const value& v) {
  std::wstring s(v.data.size() / sizeof(wchar_t), L'\0');
  if (!s.empty()) std::memcpy(s.data(), v.data.data(), s.size() * sizeof(wchar_t));
  return s;
}

const wchar_t* type_name(DWORD type) {
  switch (type) {
    case REG_NONE: return L"REG_NONE";
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_BINARY: return L"REG_BINARY";
    case REG_DWORD: return L"REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return L"REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return L"REG_LINK";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_QWORD: return L"REG_QWORD";
    default: return L"REG_UNKNOWN";
  }
}

std::wstring hex_bytes(const std::vector<BYTE>& data) {
  std::wstring s;
  wchar_t b[4];
  for (BYTE c : data) {
    std::swprintf(b, 4, L"%02X", c);
    s += b;
  }
  return s;
}

// Data as reg query prints it.
std::wstring display_data(const value& v) {
  wchar_t buf[32];
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK: {
      std::wstring s = text_of(v);
      if (const std::size_t nul = s.find(L'\0'); nul != std::wstring::npos) s.resize(nul);
      return s;
    }
    case REG_MULTI_SZ: {
      std::wstring s = text_of(v), joined;
      while (!s.empty() && s.back() == L'\0') s.pop_back();
      for (wchar_t c : s) joined += c == L'\0' ? std::wstring(L"\\0") : std::wstring(1, c);
      return joined;
    }
    case REG_DWORD:
      if (v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        std::swprintf(buf, 32, L"0x%x", d);
        return buf;
      }
      break;
    case REG_QWORD:
      if (v.data.size() == 8) {
        ULONGLONG q;
        std::memcpy(&q, v.data.data(), 8);
        std::swprintf(buf, 32, L"0x%llx", static_cast<unsigned long long>(q));
        return buf;
      }
      break;
    default:
      break;
  }
  return hex_bytes(v.data);
}

bool read_value(HKEY key, const wchar_t* name, value& v) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) return false;
  v.data.resize(size);
  if (RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size) != ERROR_SUCCESS) return false;
  v.data.resize(size);
  v.name = name ? name : L"";
  return true;
}

std::vector<value> all_values(HKEY key) {
  std::vector<value> values;
  DWORD count = 0, max_name = 0, max_data = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &max_name, &max_data,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return values;
  }
  for (DWORD i = 0; i < count; ++i) {
    std::vector<wchar_t> name(max_name + 1);
    DWORD chars = max_name + 1, bytes = max_data;
    value v;
    v.data.resize(max_data);
    if (RegEnumValueW(key, i, name.data(), &chars, nullptr, &v.type, v.data.data(), &bytes) != ERROR_SUCCESS) break;
    v.name.assign(name.data(), chars);
    v.data.resize(bytes);
    values.push_back(std::move(v));
  }
  return values;
}

std::vector<std::wstring> subkeys(HKEY key) {
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD chars = 256;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

void print_value(const value& v) {
  out(L"    " + (v.name.empty() ? std::wstring(L"(Default)") : v.name) + L"    " + type_name(v.type) + L"    " +
      display_data(v) + L"\n");
}

// reg query KeyName [/v ValueName | /ve] [/s]
int query_key(HKEY key, const std::wstring& path, const options& o, bool top, std::size_t& matches) {
  const bool one = o.value || o.default_value;
  if (one) {
    value v;
    if (read_value(key, o.value ? o.value->c_str() : nullptr, v)) {
      out(L"\n" + path + L"\n");
      print_value(v);
      ++matches;
    }
  } else {
    out(L"\n" + path + L"\n");
    const std::vector<value> values = all_values(key);
    bool has_default = false;
    for (const auto& v : values) has_default = has_default || v.name.empty();
    if (!has_default && top && !o.recurse) out(L"    (Default)    REG_SZ    (value not set)\n");
    for (const auto& v : values) print_value(v);
  }
  const std::vector<std::wstring> names = subkeys(key);
  if (!o.recurse) {
    if (!one) {
      out(L"\n");
      for (const auto& n : names) out(path + L"\\" + n + L"\n");
    }
    return 0;
  }
  for (const auto& n : names) {
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, n.c_str(), 0, KEY_READ | o.view, &sub) != ERROR_SUCCESS) continue;
    if (!one) ++matches;
    query_key(sub, path + L"\\" + n, o, false, matches);
    RegCloseKey(sub);
  }
  return 0;
}

// '*' any run, '?' one character.
bool wildcard_match(std::wstring_view text, std::wstring_view pattern) {
  std::size_t t = 0, p = 0, star = std::wstring_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = t;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// As reg.exe: the pattern matches anywhere in the text unless /e asks for the whole text; case is ignored
// unless /c.
bool search_match(const std::wstring& text, const options& o) {
  std::wstring pattern = o.exact ? *o.pattern : L"*" + *o.pattern + L"*";
  if (o.case_sensitive) return wildcard_match(text, pattern);
  return wildcard_match(plx::platform::upcase(text), plx::platform::upcase(pattern));
}

// reg query KeyName /f Data [/k] [/v] [/d] [/c] [/e] [/s]: key names, value names and data, or those asked.
void search_key(HKEY key, const std::wstring& path, const options& o, std::size_t& matches) {
  const bool everywhere = !o.in_keys && !o.in_data && !o.in_value_names;
  std::vector<value> found;
  for (const value& v : all_values(key)) {
    if (((everywhere || o.in_value_names) && search_match(v.name.empty() ? L"(Default)" : v.name, o)) ||
        ((everywhere || o.in_data) && search_match(display_data(v), o))) {
      found.push_back(v);
    }
  }
  if (!found.empty()) {
    out(L"\n" + path + L"\n");
    for (const value& v : found) print_value(v);
    matches += found.size();
  }
  for (const std::wstring& n : subkeys(key)) {
    if ((everywhere || o.in_keys) && search_match(n, o)) {
      out(L"\n" + path + L"\\" + n + L"\n");
      ++matches;
    }
    if (!o.recurse) continue;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, n.c_str(), 0, KEY_READ | o.view, &sub) != ERROR_SUCCESS) continue;
    search_key(sub, path + L"\\" + n, o, matches);
    RegCloseKey(sub);
  }
}

int cmd_query(const options& o) {
  key_name k;
  if (o.positional.size() != 1 || !parse_key(o.positional[0], k)) return fail_usage(L"QUERY", L"Invalid key name.");
  HKEY key = nullptr;
  if (LSTATUS st = RegOpenKeyExW(k.root, k.subkey.c_str(), 0, KEY_READ | o.view, &key)) return fail_code(st);
  std::size_t matches = 0;
  if (o.pattern) {
    search_key(key, k.display(), o, matches);
    RegCloseKey(key);
    out(L"\nEnd of search: " + std::to_wstring(matches) + L" match(es) found.\n");
    return 0;
  }
  query_key(key, k.display(), o, true, matches);
  RegCloseKey(key);
  if (o.recurse) {
    out(L"\nEnd of search: " + std::to_wstring(matches) + L" match(es) found.\n");
    return 0;
  }
  if ((o.value || o.default_value) && matches == 0) {
    std::fputs(k_not_found, stderr);
    return 1;
  }
  out(L"\n");
  return 0;
}

// Digits only (decimal, or hexadecimal after "0x"): no sign, no blanks, nothing that does not fit 64 bits,
// so that a number is never stored wrapped or saturated.
bool parse_number(const std::wstring& text, ULONGLONG& n) {
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const std::wstring digits = text.substr(hex ? 2 : 0);
  if (digits.empty()) return false;
  for (const wchar_t c : digits) {
    if (!(hex ? std::iswxdigit(c) : std::iswdigit(c))) return false;
  }
  errno = 0;
  wchar_t* end = nullptr;
  n = std::wcstoull(digits.c_str(), &end, hex ? 16 : 10);
  return errno != ERANGE && end && *end == L'\0';
}

std::optional<DWORD> parse_type(const std::wstring& name) {
  const std::pair<const wchar_t*, DWORD> types[] = {
      {L"REG_SZ", REG_SZ},         {L"REG_EXPAND_SZ", REG_EXPAND_SZ},
      {L"REG_MULTI_SZ", REG_MULTI_SZ}, {L"REG_DWORD", REG_DWORD},
      {L"REG_QWORD", REG_QWORD},   {L"REG_BINARY", REG_BINARY},
      {L"REG_NONE", REG_NONE},     {L"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
  };
  for (const auto& [n, t] : types) {
    if (iequals(name, n)) return t;
  }
  return std::nullopt;
}

std::vector<BYTE> wide_image(const std::wstring& text) {
  return std::vector<BYTE>(reinterpret_cast<const BYTE*>(text.data()),
                           reinterpret_cast<const BYTE*>(text.data() + text.size()));
}

// reg add KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]
int cmd_add(const options& o) {
  key_name k;
  if (o.positional.size() != 1 || !parse_key(o.positional[0], k) || (k.subkey.empty() && o.positional[0].empty())) {
    return fail_usage(L"ADD", L"Invalid key name.");
  }
  const DWORD type = o.type ? parse_type(*o.type).value_or(0xFFFFFFFF) : REG_SZ;
  if (type == 0xFFFFFFFF) return fail_usage(L"ADD", L"Invalid syntax.");
  const std::wstring data = o.data.value_or(L"");
  std::vector<BYTE> image;
  switch (type) {
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
    case REG_QWORD: {
      ULONGLONG n = 0;
      if (!o.data) n = 0;
      else if (!parse_number(data, n) || (type != REG_QWORD && n > 0xFFFFFFFFull)) {
        return fail(L"Invalid syntax.\nType \"REG ADD /?\" for usage.");
      }
      const std::size_t size = type == REG_QWORD ? 8 : 4;
      image.resize(size);
      for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = type == REG_DWORD_BIG_ENDIAN ? (size - 1 - i) * 8 : i * 8;
        image[i] = static_cast<BYTE>(n >> shift);
      }
      break;
    }
    case REG_BINARY:
    case REG_NONE:
      if (data.size() % 2) return fail(L"Invalid syntax.\nType \"REG ADD /?\" for usage.");
      for (std::size_t i = 0; i < data.size(); i += 2) {
        ULONGLONG n = 0;
        if (!parse_number(L"0x" + data.substr(i, 2), n)) return fail(L"Invalid syntax.\nType \"REG ADD /?\" for usage.");
        image.push_back(static_cast<BYTE>(n));
      }
      break;
    case REG_MULTI_SZ: {
      const std::wstring sep = o.separator.value_or(L"\\0");
      if (sep.empty()) return fail_usage(L"ADD", L"Invalid syntax.");
      std::wstring text;
      std::size_t start = 0;
      while (!data.empty()) {
        const std::size_t at = data.find(sep, start);
        text += data.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start);
        text.push_back(L'\0');
        if (at == std::wstring::npos) break;
        start = at + sep.size();
      }
      text.push_back(L'\0');
      image = wide_image(text);
      break;
    }
    default:
      image = wide_image(data + L'\0');
      break;
  }
  HKEY key = nullptr;
  if (LSTATUS st = RegCreateKeyExW(k.root, k.subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | o.view, nullptr, &key,
                                   nullptr)) {
    return fail_code(st);
  }
  const bool named = o.value || o.default_value;
  const wchar_t* name = o.value ? o.value->c_str() : nullptr;
  if (named && !o.force && RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    if (!confirm(L"Value " + (o.value ? *o.value : std::wstring(L"(Default)")) + L" exists, overwrite")) {
      RegCloseKey(key);
      out(L"The operation was canceled by the user.\n");
      return 0;
    }
  }
  LSTATUS st = ERROR_SUCCESS;
  if (named || o.data || o.type) {
    st = RegSetValueExW(key, name, 0, type, image.data(), static_cast<DWORD>(image.size()));
  }
  RegCloseKey(key);
  if (st) return fail_code(st);
  std::fputs(k_success, stdout);
  return 0;
}

// reg delete KeyName [/v ValueName | /ve | /va] [/f]
int cmd_delete(const options& o) {
  key_name k;
  if (o.positional.size() != 1 || !parse_key(o.positional[0], k)) return fail_usage(L"DELETE", L"Invalid key name.");
  const bool values_only = o.value || o.default_value || o.all_values;
  if (!values_only && k.subkey.empty()) return fail(L"Invalid key name.\nType \"REG DELETE /?\" for usage.");
  HKEY key = nullptr;
  if (LSTATUS st = RegOpenKeyExW(k.root, k.subkey.c_str(), 0, KEY_ALL_ACCESS | o.view, &key)) return fail_code(st);
  std::wstring question;
  if (o.value) question = L"Delete the registry value " + *o.value;
  else if (o.default_value) question = L"Delete the registry value (Default)";
  else if (o.all_values) question = L"Delete all values under the registry key " + k.display();
  else question = L"Permanently delete the registry key " + k.display();
  if (!o.force && !confirm(question)) {
    RegCloseKey(key);
    out(L"The operation was canceled by the user.\n");
    return 0;
  }
  LSTATUS st = ERROR_SUCCESS;
  if (o.value || o.default_value) {
    st = RegDeleteValueW(key, o.value ? o.value->c_str() : nullptr);
  } else if (o.all_values) {
    for (const auto& v : all_values(key)) {
      if ((st = RegDeleteValueW(key, v.name.c_str()))) break;
    }
  } else {
    st = RegDeleteTreeW(key, nullptr);
    if (!st) st = RegDeleteKeyExW(key, L"", o.view, 0);
  }
  RegCloseKey(key);
  if (st) return fail_code(st);
  std::fputs(k_success, stdout);
  return 0;
}

std::wstring escape(const std::wstring& s) {
  std::wstring r;
  for (wchar_t c : s) {
    if (c == L'\\' || c == L'"') r.push_back(L'\\');
    r.push_back(c);
  }
  return r;
}

// A value line as regedit writes it; hex data wraps before 80 columns with "\" and two spaces.
std::wstring export_line(const value& v) {
  const std::wstring lead = v.name.empty() ? std::wstring(L"@=") : L"\"" + escape(v.name) + L"\"=";
  if (v.type == REG_SZ) {
    std::wstring s = text_of(v);
    if (const std::size_t nul = s.find(L'\0'); nul != std::wstring::npos) s.resize(nul);
    return lead + L"\"" + escape(s) + L"\"";
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%08x", d);
    return lead + L"dword:" + buf;
  }
  std::vector<BYTE> bytes = v.data;
  if (plx::platform::detail::is_text_type(v.type)) bytes = plx::platform::to_utf16le(text_of(v));
  std::wstring line = lead;
  if (v.type == REG_BINARY) {
    line += L"hex:";
  } else {
    wchar_t buf[16];
    std::swprintf(buf, 16, L"hex(%x):", v.type);
    line += buf;
  }
  std::wstring out_text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    wchar_t b[4];
    std::swprintf(b, 4, L"%02x", bytes[i]);
    std::wstring piece = b;
    if (i + 1 < bytes.size()) piece += L",";
    if (line.size() + piece.size() > 79 && i + 1 < bytes.size()) {
      out_text += line + L"\\\r\n";
      line = L"  ";
    }
    line += piece;
  }
  return out_text + line;
}

void export_key(HKEY key, const std::wstring& path, REGSAM view, std::wstring& text) {
  text += L"[" + path + L"]\r\n";
  for (const auto& v : all_values(key)) text += export_line(v) + L"\r\n";
  text += L"\r\n";
  for (const auto& n : subkeys(key)) {
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, n.c_str(), 0, KEY_READ | view, &sub) != ERROR_SUCCESS) continue;
    export_key(sub, path + L"\\" + n, view, text);
    RegCloseKey(sub);
  }
}

// reg export KeyName FileName [/y]
int cmd_export(const options& o) {
  key_name k;
  if (o.positional.size() != 2 || !parse_key(o.positional[0], k)) return fail_usage(L"EXPORT", L"Invalid key name.");
  plx::platform::detail::host_path file;
  if (plx::platform::detail::windows_to_host(o.positional[1], file) || !file.parent_exists) {
    return fail(L"The system was unable to find the specified path.");
  }
  HKEY key = nullptr;
  if (LSTATUS st = RegOpenKeyExW(k.root, k.subkey.c_str(), 0, KEY_READ | o.view, &key)) return fail_code(st);
  if (file.exists && !o.overwrite && !confirm(L"File " + o.positional[1] + L" already exists. Overwrite")) {
    RegCloseKey(key);
    out(L"The operation was canceled by the user.\n");
    return 0;
  }
  std::wstring text = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
  export_key(key, k.display(), o.view, text);
  RegCloseKey(key);
  const std::vector<std::uint8_t> image = plx::platform::to_utf16le(text);
  std::ofstream f(file.path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!f.flush()) return fail(L"Error accessing the registry.");
  std::fputs(k_success, stdout);
  return 0;
}

}  // namespace

int run_reg_command(int argc, wchar_t** argv) {
  if (argc < 1) return fail(L"Invalid syntax.\nType \"REG /?\" for usage.");
  const std::wstring command = argv[0];
  const bool is_add = iequals(command, L"add");
  const options o = parse_options(argc, argv, is_add, iequals(command, L"query"));
  if (!o.error.empty()) return fail(o.error + L"\nType \"REG " + plx::platform::upcase(command) + L" /?\" for usage.");
  if (iequals(command, L"query")) return cmd_query(o);
  if (is_add) return cmd_add(o);
  if (iequals(command, L"delete")) return cmd_delete(o);
  if (iequals(command, L"export")) return cmd_export(o);
  return fail(L"Invalid syntax.\nType \"REG /?\" for usage.");
}
