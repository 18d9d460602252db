#include "system/processes/modules/dll_loader.h"

#include <mutex>
#include <unordered_set>
#include <utility>

#include "base/files/paths/path_names.h"
#include "platform/modules/modules.h"
#include "system/processes/modules/module_paths.h"

namespace plx::dll_loader::impl {

namespace {

constexpr const wchar_t* kLoaderName = L"loadrim.dll";

struct BridgeState {
  std::mutex lock;
  std::int32_t usage_count = 0;
  HMODULE loader = nullptr;
  load_dll_function load = nullptr;
  free_dll_function free = nullptr;
  std::unordered_set<HMODULE> plain_loads;
};

BridgeState& State() {
  static BridgeState state;
  return state;
}

// The folder of the module that holds this code: the engine's folder.
const std::wstring& BaseFolder() {
  static const std::wstring folder = [] {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&BaseFolder), &self);
    return systools::GetModuleDirectory(self);
  }();
  return folder;
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

HMODULE LoadFile(const std::wstring& path) {
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// One reference to the loader, known under its name: taken from the process or loaded from the engine's
// folder, else from the folder of `path`.
HMODULE ReferenceLoader(const std::wstring& path) {
  HMODULE found = nullptr;
  if (!GetModuleHandleExW(0, kLoaderName, &found)) {
    found = LoadFile(BaseFolder() + L"\\" + kLoaderName);
    if (!found && !path.empty()) found = LoadFile(files::get_parent_directory(path) + L"\\" + kLoaderName);
  }
  if (!found) throw cannot_load_loader();
  HMODULE named = nullptr;
  if (!GetModuleHandleExW(0, kLoaderName, &named)) return found;
  FreeLibrary(found);
  return named;
}

// Gives back one use of the loader; the last frees it.
void ReleaseUse() {
  BridgeState& state = State();
  HMODULE unused = nullptr;
  {
    std::lock_guard guard(state.lock);
    if (--state.usage_count <= 0) {
      state.usage_count = 0;
      unused = std::exchange(state.loader, nullptr);
      state.load = nullptr;
      state.free = nullptr;
    }
  }
  if (unused) FreeLibrary(unused);
}

}  // namespace

void LoadLoader(const std::wstring& path) {
  BridgeState& state = State();
  {
    std::lock_guard guard(state.lock);
    if (state.usage_count > 0) {
      ++state.usage_count;
      return;
    }
  }
  HMODULE loader = ReferenceLoader(path);
  auto load = Export<load_dll_function>(loader, load_dll_export);
  auto free = Export<free_dll_function>(loader, free_dll_export);
  for (const auto& [bound, name] : {std::pair{load != nullptr, load_dll_export}, {free != nullptr, free_dll_export}}) {
    if (!bound) {
      // A loader that cannot serve is not kept.
      FreeLibrary(loader);
      throw exceptions::error(exceptions::error_formatted, "loadrim.dll does not contain '{}' procedure.", name);
    }
  }
  {
    std::lock_guard guard(state.lock);
    if (state.usage_count++ == 0) {
      state.loader = loader;
      state.load = load;
      state.free = free;
      return;
    }
  }
  // Another thread bound the loader meanwhile: this reference is one too many.
  FreeLibrary(loader);
}

HMODULE LoadDll(const std::wstring& path) {
  try {
    LoadLoader(path);
    load_dll_function load = nullptr;
    {
      std::lock_guard guard(State().lock);
      load = State().load;
    }
    HMODULE module = load(path.c_str(), nullptr);
    // A failed load is no user: it would keep the loader forever.
    if (!module) ReleaseUse();
    return module;
  } catch (const cannot_load_loader&) {
    HMODULE module = LoadFile(MakeAbsolutePath(path));
    if (!module) return nullptr;
    if (GetProcAddress(module, "on_dorad_dll_unload")) {
      // A module of the module framework must go through the loader.
      FreeLibrary(module);
      return nullptr;
    }
    std::lock_guard guard(State().lock);
    State().plain_loads.insert(module);
    return module;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool FreeDll(HMODULE module) {
  BridgeState& state = State();
  free_dll_function free = nullptr;
  {
    std::lock_guard guard(state.lock);
    if (state.plain_loads.erase(module) == 0) {
      if (state.usage_count < 1) throw exceptions::error("Invalid 'loadrim.dll' usage count.");
      free = state.free;
    }
  }
  if (!free) return FreeLibrary(module) != FALSE;
  const bool freed = free(module);
  ReleaseUse();
  return freed;
}

std::wstring MakeAbsolutePath(const std::wstring& path) {
  const wchar_t letter = path.empty() ? 0 : static_cast<wchar_t>(path[0] | 0x20);
  const bool drive = path.size() >= 2 && letter >= L'a' && letter <= L'z' && path[1] == L':';
  const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return drive || unc ? path : BaseFolder() + path;
}

}  // namespace plx::dll_loader::impl
