#include "settings/config/settings_config.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <new>

#include "base/lifetime/exit_actions.h"
#include "base/storage/process_heap_allocator.h"
#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "framework/strings/conversions.h"
#include "framework/strings/hex.h"

namespace plx::settings {

namespace {

// Wide-string entries are a NUL-terminated block of wide characters from the process heap.
constexpr const char* k_text_type = "wchar_t const *";
constexpr const char* k_lock_type = "struct _RTL_CRITICAL_SECTION *";

// This module's cached pointer to the published lock.
std::atomic<CRITICAL_SECTION*> g_lock{nullptr};

CRITICAL_SECTION* published_lock() {
  const storage::ProcessValue& found = storage::FindProcessValue(SettingsConfig::lock_entry_name, k_lock_type);
  if (!found.has_type_name() || !found.value()) return nullptr;
  CRITICAL_SECTION* lock = nullptr;
  std::memcpy(&lock, found.value(), sizeof(lock));
  return lock;
}

CRITICAL_SECTION* ensure_lock() {
  if (CRITICAL_SECTION* cached = g_lock.load()) return cached;
  {
    const storage::storage_lock hold;
    if (CRITICAL_SECTION* found = published_lock()) {
      g_lock.store(found);
      return found;
    }
  }
  auto* created = new CRITICAL_SECTION;
  InitializeCriticalSection(created);
  CRITICAL_SECTION* in_use = nullptr;
  {
    const storage::storage_lock hold;
    in_use = published_lock();
    if (!in_use) {
      const storage::ProcessHeapAllocator allocator;
      void* block = allocator.Allocate(sizeof(created));
      std::memcpy(block, &created, sizeof(created));
      const storage::ProcessValue previous =
          storage::StoreProcessValue(SettingsConfig::lock_entry_name, storage::ProcessValue(block, k_lock_type));
      if (previous.has_type_name()) allocator.Free(previous.value());
      in_use = created;
    }
  }
  g_lock.store(in_use);
  if (in_use != created) {
    DeleteCriticalSection(created);
    delete created;
  }
  return in_use;
}

std::wstring read_text(const std::string& name) {
  const storage::storage_lock hold;
  const storage::ProcessValue& found = storage::FindProcessValue(name.c_str(), k_text_type);
  if (!found.has_type_name() || !found.value()) return {};
  return std::wstring(static_cast<const wchar_t*>(found.value()));
}

// An empty text stores a null value.
void write_text(const std::string& name, const std::wstring& text) {
  const storage::ProcessHeapAllocator allocator;
  void* block = nullptr;
  if (!text.empty()) {
    block = allocator.Allocate((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  const storage::storage_lock hold;
  try {
    const storage::ProcessValue previous = storage::StoreProcessValue(name.c_str(), storage::ProcessValue(block, k_text_type));
    if (previous.has_type_name()) allocator.Free(previous.value());
  } catch (...) {
    allocator.Free(block);
    throw;
  }
}

template <class F>
std::vector<F> parse_list(const std::wstring& text) {
  std::vector<F> functions;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    std::uintptr_t address = 0;
    if (PointerFromText(std::wstring_view(text).substr(start, end - start), address) && address != 0) {
      functions.push_back(reinterpret_cast<F>(address));
    }
    start = end + 1;
  }
  return functions;
}

template <class F>
std::wstring list_text(const std::vector<F>& functions) {
  std::wstring text;
  for (const F function : functions) {
    if (!text.empty()) text.push_back(L';');
    text += PointerText(reinterpret_cast<const void*>(function));
  }
  return text;
}

std::string module_suffix() { return strings::ToUtf8(PointerText(lifetime::impl::this_module())); }

void no_unload() {}

}  // namespace

std::wstring PointerText(const void* pointer) {
  std::uint8_t bytes[sizeof(pointer)];
  std::memcpy(bytes, &pointer, sizeof(pointer));
  return strings::BytesToHexW(bytes, sizeof(bytes), true, L"");
}

bool PointerFromText(std::wstring_view text, std::uintptr_t& pointer) {
  if (text.size() != 2 * sizeof(std::uintptr_t)) return false;
  std::uint8_t bytes[sizeof(std::uintptr_t)];
  for (std::size_t i = 0; i < sizeof(bytes); ++i) {
    int digits[2];
    for (int half = 0; half < 2; ++half) {
      const wchar_t c = text[2 * i + half];
      if (c >= L'0' && c <= L'9') {
        digits[half] = c - L'0';
      } else if (c >= L'a' && c <= L'f') {
        digits[half] = c - L'a' + 10;
      } else {
        return false;
      }
    }
    bytes[i] = static_cast<std::uint8_t>(digits[0] * 16 + digits[1]);
  }
  std::memcpy(&pointer, bytes, sizeof(pointer));
  return true;
}

SettingsConfig::SettingsConfig() : lock_(ensure_lock()) {}

std::string SettingsConfig::LoadEntryName() {
  return "plx::settings::SettingsConfig::ProductPluginLoadFn_" + module_suffix();
}

std::string SettingsConfig::UnloadEntryName() {
  return "plx::settings::SettingsConfig::ProductPluginUnloadFn_" + module_suffix();
}

void SettingsConfig::LoadProductPluginFunctions() {
  load_functions = parse_list<LoadFunction>(read_text(LoadEntryName()));
  unload_functions = parse_list<UnloadFunction>(read_text(UnloadEntryName()));
  load_function = load_functions.empty() ? nullptr : load_functions.back();
  unload_function = unload_functions.empty() ? nullptr : unload_functions.back();
}

void SettingsConfig::StoreProductPluginFunctions() const {
  write_text(LoadEntryName(), list_text(load_functions));
  write_text(UnloadEntryName(), list_text(unload_functions));
}

void RegisterProductPluginLoadFunction(SettingsConfig::LoadFunction load) {
  SettingsConfig config;
  const settings_config_lock hold(config);
  config.LoadProductPluginFunctions();
  config.load_functions.push_back(load);
  config.unload_functions.push_back(&no_unload);
  config.StoreProductPluginFunctions();
}

void UnregisterProductPluginLoadFunction(SettingsConfig::LoadFunction load) {
  SettingsConfig config;
  const settings_config_lock hold(config);
  config.LoadProductPluginFunctions();
  const auto remove_last = [](auto& functions, auto function) {
    const auto found = std::find(functions.rbegin(), functions.rend(), function);
    if (found == functions.rend()) return false;
    functions.erase(std::next(found).base());
    return true;
  };
  // The pair the registration added, or nothing when `load` is not registered.
  if (!remove_last(config.load_functions, load)) return;
  remove_last(config.unload_functions, &no_unload);
  config.StoreProductPluginFunctions();
}

}  // namespace plx::settings
