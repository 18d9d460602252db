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
  std::vector<std::wstring_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring_view piece = std::wstring_view(text).substr(start, end - start);
    start = end + 1;
    if (piece.empty() || std::find(pieces.begin(), pieces.end(), piece) != pieces.end()) continue;
    pieces.push_back(piece);
    const std::vector<std::uint8_t> bytes = strings::HexToBytesW(piece, 0);
    // SettingsConfig never writes a shorter piece; nothing can be called through one.
    if (bytes.size() < sizeof(F)) continue;
    F function = nullptr;
    std::memcpy(&function, bytes.data(), sizeof(function));
    functions.push_back(function);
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

// Below the module's other exit actions: the plug-in's entries go after the settings modules that read them.
constexpr unsigned k_plugin_exit_longevity = 0;

}  // namespace

std::wstring PointerText(const void* pointer) {
  std::uint8_t bytes[sizeof(pointer)];
  std::memcpy(bytes, &pointer, sizeof(pointer));
  return strings::BytesToHexW(bytes, sizeof(bytes), true, L"");
}

SettingsConfig::SettingsConfig() : lock_(ensure_lock()) {}

std::string SettingsConfig::LoadEntryName() {
  return "plx::settings::SettingsConfig::ProductPluginLoadFn_" + module_suffix();
}

std::string SettingsConfig::UnloadEntryName() {
  return "plx::settings::SettingsConfig::ProductPluginUnloadFn_" + module_suffix();
}

void SettingsConfig::LoadProductPluginFunctions() {
  load_functions = parse_list<ProductPluginLoadFn>(read_text(LoadEntryName()));
  unload_functions = parse_list<ProductPluginUnloadFn>(read_text(UnloadEntryName()));
  load_function = load_functions.empty() ? nullptr : load_functions.back();
  unload_function = unload_functions.empty() ? nullptr : unload_functions.back();
}

void SettingsConfig::SaveProductPluginFunctions() const {
  write_text(LoadEntryName(), list_text(load_functions));
  write_text(UnloadEntryName(), list_text(unload_functions));
}

namespace {

// Under the lock: read this module's lists, let `edit` change one of them and write that one back (the
// other, read without its repeats, stays as it is stored).
template <class Edit>
void edit_list(bool load_list, Edit edit) {
  SettingsConfig config;
  const settings_config_lock hold(config);
  config.LoadProductPluginFunctions();
  edit(config);
  if (load_list) {
    write_text(SettingsConfig::LoadEntryName(), list_text(config.load_functions));
  } else {
    write_text(SettingsConfig::UnloadEntryName(), list_text(config.unload_functions));
  }
}

template <class F>
void remove_first(std::vector<F>& functions, F function) {
  const auto found = std::find(functions.begin(), functions.end(), function);
  if (found != functions.end()) functions.erase(found);
}

}  // namespace

void RegisterProductSettingsPlugin(SettingsConfig::ProductPluginLoadFn load, SettingsConfig::ProductPluginUnloadFn unload) {
  edit_list(true, [load](SettingsConfig& config) { config.load_functions.push_back(load); });
  edit_list(false, [unload](SettingsConfig& config) { config.unload_functions.push_back(unload); });
  lifetime::impl::at_exit_actions::register_action(lifetime::create_at_exit_action_node(
      k_plugin_exit_longevity, [load, unload] { UnregisterProductSettingsPlugin(load, unload); }));
}

void UnregisterProductSettingsPlugin(SettingsConfig::ProductPluginLoadFn load, SettingsConfig::ProductPluginUnloadFn unload) {
  edit_list(true, [load](SettingsConfig& config) { remove_first(config.load_functions, load); });
  edit_list(false, [unload](SettingsConfig& config) { remove_first(config.unload_functions, unload); });
}

}  // namespace plx::settings
