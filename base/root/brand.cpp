#include "base/root/brand.h"

#include <atomic>
#include <cwchar>
#include <cwctype>
#include <string>

#include "base/root/entry_points.h"
#include "base/root/root_state.h"
#include "platform/files/file_paths.h"
#include "platform/modules/modules.h"
#include "platform/registry/registry.h"

namespace plx::root {
namespace {

constexpr brand_row kBrands[kBrandCount] = {
    {L"Software\\DORAD Software\\Dorad", L"ProgramFolder", L"plx", L"dorad", L"rider5.ini"},
    {L"Software\\Xal\\Vavovorav", L"ProgramFolder", L"xal", L"xal", L"settings.ini"},
    {L"Software\\Yelda\\Vavovorav", L"ProgramFolder", L"yld", L"yelda", L"settings.ini"},
    {L"Software\\Tolvar\\Vavovorav", L"ProgramFolder", L"tvl", L"tolvar", L"settings.ini"},
};

// Index plus one; 0 while undecided.
std::atomic<int> g_brand{0};
wchar_t g_root[kProductRootCapacity];

const brand_row& current() {
  const int decided = g_brand.load(std::memory_order_acquire);
  return kBrands[decided > 0 ? decided - 1 : 0];
}

bool starts_with_nocase(const wchar_t* text, const wchar_t* start) {
  for (; *start; ++text, ++start)
    if (!*text || std::towlower(*text) != std::towlower(*start)) return false;
  return true;
}

std::wstring read_install_folder(const brand_row& brand) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, brand.registry_root, 0, KEY_READ | KEY_WOW64_64KEY, &key) != 0) return {};
  wchar_t value[MAX_PATH + 1] = {};
  DWORD type = 0, bytes = sizeof(value) - sizeof(wchar_t);
  const LSTATUS status =
      RegQueryValueExW(key, brand.install_folder_value, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  if (status != 0 || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  value[bytes / sizeof(wchar_t)] = L'\0';
  return value;
}

std::wstring module_path(HMODULE module) {
  wchar_t path[32768];
  const DWORD n = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
  return n > 0 && n < std::size(path) ? std::wstring(path, n) : std::wstring();
}

HMODULE own_module() {
  static const int anchor = 0;
  void* address = const_cast<int*>(&anchor);
  detail::resolve_entry(GetModuleHandleW(L"ntdll.dll"), "RtlPcToFileHeader", NtImports.RtlPcToFileHeader);
  void* base = nullptr;
  if (NtImports.RtlPcToFileHeader && NtImports.RtlPcToFileHeader(address, &base)) return static_cast<HMODULE>(base);
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  return module;
}

int decide() {
  const std::wstring program = module_path(nullptr);
  int index = program.empty() ? -1 : FindBrandByInstallFolder(program.c_str());
  std::wstring library;
  if (index < 0) {
    if (HMODULE own = own_module()) library = module_path(own);
    if (!library.empty()) index = FindBrandByInstallFolder(library.c_str());
  }
  if (index < 0 && !program.empty()) index = BrandFromFileName(program.c_str());
  if (index < 0 && !library.empty()) index = BrandFromFileName(library.c_str());
  return index;
}

}  // namespace

const brand_row& BrandRow(int index) { return kBrands[index >= 0 && index < kBrandCount ? index : 0]; }

int FindBrandByInstallFolder(const wchar_t* path) {
  if (!path || !*path) return -1;
  std::wstring full = path;
  wchar_t long_form[MAX_PATH];
  const DWORD n = GetLongPathNameW(path, long_form, MAX_PATH);
  if (n > 0 && n < MAX_PATH) full.assign(long_form, n);
  for (int i = 0; i < kBrandCount; ++i) {
    std::wstring folder = read_install_folder(kBrands[i]);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (folder.empty() || full.size() <= folder.size() + 1) continue;
    if (full[folder.size()] == L'\\' && starts_with_nocase(full.c_str(), folder.c_str())) return i;
  }
  return -1;
}

int BrandFromFileName(const wchar_t* path) {
  if (!path) return -1;
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  struct start {
    const wchar_t* text;
    int brand;
  } static constexpr kStarts[] = {{L"xal", 1},   {L"dorad", 0}, {L"plx", 0}, {L"pxh", 0},    {L"yelda", 2},
                                  {L"yld", 2},   {L"tolvar", 3}, {L"tvl", 3}, {L"tvn", 3}};
  for (const auto& s : kStarts)
    if (starts_with_nocase(name, s.text)) return s.brand;
  return -1;
}

wchar_t* DetermineBrand(wchar_t* root, std::size_t capacity) {
  if (g_brand.load(std::memory_order_acquire) == 0) {
    const int index = decide();
    if (index >= 0) {
      int expected = 0;
      g_brand.compare_exchange_strong(expected, index + 1, std::memory_order_acq_rel);
    }
  }
  if (root && capacity > 0) {
    std::wcsncpy(root, current().registry_root, capacity - 1);
    root[capacity - 1] = L'\0';
  }
  return root;
}

int BrandIndex() { return g_brand.load(std::memory_order_acquire) - 1; }
const wchar_t* BrandPrefix() { return current().prefix; }
const wchar_t* BrandWord() { return current().word; }
const wchar_t* BrandIniFile() { return current().ini_file; }
const wchar_t* ProductRegistryRoot() { return g_root[0] ? g_root : kBrands[0].registry_root; }
wchar_t* product_registry_root_buffer() { return g_root; }

wchar_t* MakeBrandedName(const wchar_t* prefix, wchar_t* buffer, std::size_t capacity, const wchar_t* text) {
  if (!buffer || capacity == 0) return nullptr;
  buffer[0] = L'\0';
  if (!text) return buffer;
  if (!prefix) prefix = L"";
  std::wstring result;
  if (std::wcsncmp(text, L"\\\\.\\", 4) == 0 || std::wcsncmp(text, L"\\\\?\\", 4) == 0) {
    if (capacity <= 4) return buffer;
    result.assign(text, 4);
    text += 4;
  }
  if (starts_with_nocase(text, L"plx")) {
    std::wstring branded = prefix;
    const bool first_upper = std::iswupper(text[0]);
    const bool other_lower = std::iswlower(text[1]) || std::iswlower(text[2]);
    if (first_upper && other_lower && !branded.empty()) {
      branded[0] = static_cast<wchar_t>(std::towupper(branded[0]));
    } else if (first_upper) {
      for (auto& c : branded) c = static_cast<wchar_t>(std::towupper(c));
    }
    result += branded;
    result += text + 3;
  } else {
    if (!starts_with_nocase(prefix, L"plx") || prefix[3] != L'\0') result += prefix;
    result += text;
  }
  const std::size_t n = std::min(result.size(), capacity - 1);
  result.copy(buffer, n);
  buffer[n] = L'\0';
  return buffer;
}

namespace detail {
void forget_brand() {
  g_brand.store(0, std::memory_order_release);
  g_root[0] = L'\0';
}
}  // namespace detail

}  // namespace plx::root
