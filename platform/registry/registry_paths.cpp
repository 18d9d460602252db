// Registry paths and views: subkey parsing, WOW64 redirection, predefined roots and HKEY handles.
#include <algorithm>

#include "platform/registry/detail/registry_keys.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// Keys below HKLM\SOFTWARE that both views share (Windows 7 and later).
const std::vector<std::vector<std::wstring>>& shared_software_keys() {
  static const auto* keys = [] {
    const wchar_t* list[] = {
        L"CLIENTS",
        L"MICROSOFT\\COM3",
        L"MICROSOFT\\CRYPTOGRAPHY\\CALAIS\\CURRENT",
        L"MICROSOFT\\CRYPTOGRAPHY\\CALAIS\\READERS",
        L"MICROSOFT\\CRYPTOGRAPHY\\SERVICES",
        L"MICROSOFT\\CTF\\SYSTEMSHARED",
        L"MICROSOFT\\CTF\\TIP",
        L"MICROSOFT\\DFS",
        L"MICROSOFT\\DRIVER SIGNING",
        L"MICROSOFT\\ENTERPRISECERTIFICATES",
        L"MICROSOFT\\EVENTSYSTEM",
        L"MICROSOFT\\MSMQ",
        L"MICROSOFT\\NON-DRIVER SIGNING",
        L"MICROSOFT\\NOTEPAD\\DEFAULTFONTS",
        L"MICROSOFT\\OLE",
        L"MICROSOFT\\RAS",
        L"MICROSOFT\\RPC",
        L"MICROSOFT\\SHARED TOOLS\\MSINFO",
        L"MICROSOFT\\SYSTEMCERTIFICATES",
        L"MICROSOFT\\TERMSERVLICENSING",
        L"MICROSOFT\\TRANSACTION SERVER",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\CONTROL PANEL\\CURSORS\\SCHEMES",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\AUTOPLAYHANDLERS",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\DRIVEICONS",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\KINDMAP",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\GROUP POLICY",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\PREVIEWHANDLERS",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\SETUP",
        L"MICROSOFT\\WINDOWS\\CURRENTVERSION\\TELEPHONY\\LOCATIONS",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\CONSOLE",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTDPI",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTLINK",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTMAPPER",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTS",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTSUBSTITUTES",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\GRE_INITIALIZE",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\IMAGE FILE EXECUTION OPTIONS",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\LANGUAGEPACK",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\NETWORKCARDS",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PERFLIB",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PORTS",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PRINT",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\PROFILELIST",
        L"MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\TIME ZONES",
        L"POLICIES",
        L"REGISTEREDAPPLICATIONS",
    };
    auto* out = new std::vector<std::vector<std::wstring>>;
    for (const wchar_t* k : list) {
      std::vector<std::wstring> parts;
      split_key_path(k, parts);
      out->push_back(std::move(parts));
    }
    return out;
  }();
  return *keys;
}

bool is(const std::wstring& name, const wchar_t* upper) { return upcase(name) == upper; }

// The subkeys of a Classes key that each view has on its own.
void redirect_classes(std::vector<std::wstring>& p, std::size_t i) {
  if (p.size() <= i) return;
  const std::wstring u = upcase(p[i]);
  if (u == L"CLSID" || u == L"DIRECTSHOW" || u == L"INTERFACE" || u == L"MEDIA TYPE" || u == L"MEDIAFOUNDATION") {
    p.insert(p.begin() + static_cast<std::ptrdiff_t>(i), L"WOW6432Node");
  }
}

std::vector<std::wstring> redirect_32(std::vector<std::wstring> p) {
  // HKLM\SOFTWARE is itself redirected: the 32-bit view's key is its WOW6432Node.
  if (p.size() == 2 && is(p[0], L"MACHINE") && is(p[1], L"SOFTWARE")) {
    p.push_back(L"WOW6432Node");
  } else if (p.size() > 2 && is(p[0], L"MACHINE") && is(p[1], L"SOFTWARE")) {
    if (is(p[2], L"WOW6432NODE")) return p;
    if (is(p[2], L"CLASSES")) {
      redirect_classes(p, 3);
      return p;
    }
    for (const auto& shared : shared_software_keys()) {
      if (p.size() - 2 < shared.size()) continue;
      if (std::equal(shared.begin(), shared.end(), p.begin() + 2,
                     [](const std::wstring& a, const std::wstring& b) { return a == upcase(b); })) {
        return p;
      }
    }
    p.insert(p.begin() + 2, L"WOW6432Node");
  } else if (p.size() > 4 && is(p[0], L"USER") && is(p[2], L"SOFTWARE") && is(p[3], L"CLASSES")) {
    redirect_classes(p, 4);
  }
  return p;
}

bool has_prefix(const std::vector<std::wstring>& p, const std::vector<std::wstring>& prefix) {
  if (p.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!iequals(p[i], prefix[i])) return false;
  }
  return true;
}

DWORD predefined_index(HKEY key) {
  const auto v = reinterpret_cast<LONG_PTR>(key);
  if (v < static_cast<LONG>(0x80000000) || v > static_cast<LONG>(0x80000006)) return 0xFFFFFFFF;
  return static_cast<DWORD>(v - static_cast<LONG>(0x80000000));
}

}  // namespace

LSTATUS split_key_path(const wchar_t* subkey, std::vector<std::wstring>& names) {
  names.clear();
  if (!subkey) return ERROR_SUCCESS;
  std::wstring_view rest(subkey);
  while (!rest.empty()) {
    const std::size_t cut = rest.find(L'\\');
    const std::wstring_view part = rest.substr(0, cut);
    if (part.size() > k_max_key_name) return ERROR_INVALID_PARAMETER;
    if (!part.empty()) names.emplace_back(part);
    if (cut == std::wstring_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return ERROR_SUCCESS;
}

bool wants_32bit_view(const registry_store& s, REGSAM desired) {
  if (!s.is_64bit_os()) return false;
  if (desired & KEY_WOW64_32KEY) return true;
  if (desired & KEY_WOW64_64KEY) return false;
  return s.is_wow64();
}

// Where a path of `base` plus `names` leads in a view: the key to walk from and the names below it.
void view_path(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
               key_ref& from, std::vector<std::wstring>& rest) {
  if (!view32) {
    from = base;
    rest = names;
    return;
  }
  std::vector<std::wstring> full = base.path;
  full.insert(full.end(), names.begin(), names.end());
  std::vector<std::wstring> redirected = redirect_32(std::move(full));
  if (has_prefix(redirected, base.path)) {
    from = base;
    rest.assign(redirected.begin() + static_cast<std::ptrdiff_t>(base.path.size()), redirected.end());
  } else {
    from = s.root_ref();
    rest = std::move(redirected);
  }
}

bool is_predefined(HKEY key) {
  const DWORD i = predefined_index(key);
  return i == 0 || i == 1 || i == 2 || i == 3 || i == 5;
}

namespace {

key_ref resolve_fixed(registry_store& s, std::initializer_list<std::wstring> names) {
  key_ref out;
  const LSTATUS st = open_key(s, s.root_ref(), std::vector<std::wstring>(names), false, false, out);
  if (st) throw registry_failure{static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT)};
  return out;
}

// HKCR's machine part and HKCC are ordinary keys that may be deleted and created again (by any process):
// their cached ids are only good while the keys exist. Hive roots cannot be deleted.
bool stale(registry_store& s, const std::optional<key_ref>& cached) {
  return !cached || !read_key(s, cached->id).exists;
}

}  // namespace

LSTATUS predefined_ref(registry_store& s, HKEY key, key_ref& out) {
  switch (predefined_index(key)) {
    case 0:
      if (stale(s, s.hklm_classes)) s.hklm_classes = resolve_fixed(s, {L"Machine", L"SOFTWARE", L"Classes"});
      out = *s.hklm_classes;
      out.merged_classes = true;
      out.classes_path.clear();
      return ERROR_SUCCESS;
    case 1:
      if (!s.hkcu) s.hkcu = resolve_fixed(s, {L"User", s.user_sid()});
      out = *s.hkcu;
      return ERROR_SUCCESS;
    case 2:
      if (!s.hklm) s.hklm = resolve_fixed(s, {L"Machine"});
      out = *s.hklm;
      return ERROR_SUCCESS;
    case 3:
      if (!s.hku) s.hku = resolve_fixed(s, {L"User"});
      out = *s.hku;
      return ERROR_SUCCESS;
    case 5:
      if (stale(s, s.hkcc)) {
        s.hkcc = resolve_fixed(s, {L"Machine", L"SYSTEM", L"CurrentControlSet", L"Hardware Profiles", L"Current"});
      }
      out = *s.hkcc;
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_HANDLE;
  }
}

std::string parent_ids(const std::string& ids) {
  if (ids.size() < 2) return ids;
  const std::size_t cut = ids.rfind('/', ids.size() - 2);
  return cut == std::string::npos ? std::string("/") : ids.substr(0, cut + 1);
}

std::int64_t parent_id(const std::string& ids) {
  const std::string p = parent_ids(ids);
  if (p.size() < 2) return 0;
  const std::size_t cut = p.rfind('/', p.size() - 2);
  return std::stoll(p.substr(cut + 1, p.size() - cut - 2));
}

registry_key::~registry_key() {
  void cancel_registry_notifications(const void* owner);
  cancel_registry_notifications(this);
}

LSTATUS find_handle(HKEY key, key_context& out) {
  if (is_predefined(key)) {
    out.store = current_store();
    out.access = KEY_ALL_ACCESS | KEY_CREATE_LINK;
    return ERROR_SUCCESS;
  }
  if (!key || predefined_index(key) != 0xFFFFFFFF) return ERROR_INVALID_HANDLE;
  const DWORD saved = GetLastError();
  auto object = lookup_handle_as<registry_key>(reinterpret_cast<HANDLE>(key));
  SetLastError(saved);
  if (!object) return ERROR_INVALID_HANDLE;
  out.store = object->store;
  out.access = object->access;
  out.ref = object->ref;
  out.object = std::move(object);
  return ERROR_SUCCESS;
}

LSTATUS bind_handle(HKEY key, key_context& c) {
  if (!c.object) return predefined_ref(*c.store, key, c.ref);
  return ERROR_SUCCESS;
}

LSTATUS new_handle(const std::shared_ptr<registry_store>& store, const key_ref& ref, ACCESS_MASK access,
                   HKEY* result) {
  auto object = std::make_shared<registry_key>();
  object->store = store;
  object->ref = ref;
  object->access = access;
  HANDLE h = insert_handle(std::move(object));
  if (!h) return ERROR_NOT_ENOUGH_MEMORY;
  *result = reinterpret_cast<HKEY>(h);
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
