// The connector's life: Create and its levels, Release and the destruction (dorad_connector.h).
#include "services/connector/dorad_connector.h"

#include <exception>
#include <mutex>
#include <utility>

#include "base/log/front_end.h"
#include "base/root/objects/shared_objects.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "services/connector/task_channel.h"
#include "settings/error_texts/error_texts.h"
#include "system/processes/modules/dll_loader.h"
#include "system/processes/services/services.h"

namespace plx::services {

namespace {

const log::LogSite kSite("conn", "4D0C8E21", __LINE__);

constexpr DWORD kServiceReadyEvent = 0x40076;
constexpr DWORD kServiceReadyWaitMs = 30000;
constexpr wchar_t kRpcLibrary[] = L"PxsmRpch.dll";
constexpr wchar_t kPropertyLibrary[] = L"plxProperty.dll";
constexpr wchar_t kLoader[] = L"loadrim.dll";

std::recursive_mutex g_lock;
std::unique_ptr<DoradConnector> g_connector;
std::int32_t g_references = 0;
// Connectors holding the task channel (only under g_lock).
int g_channel_users = 0;

std::wstring Join(const std::wstring& folder, const wchar_t* name) {
  if (folder.empty() || folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

template <class Fn>
Fn Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

DoradConnector* DoradConnector::Create(const std::wstring& program_folder, const std::wstring& data_folder,
                                       int level) {
  std::lock_guard guard(g_lock);
  std::unique_ptr<DoradConnector> made;
  DoradConnector* connector = g_connector.get();
  if (!connector) {
    if (program_folder.empty() || data_folder.empty()) return nullptr;
    made.reset(new DoradConnector());
    connector = made.get();
  }
  if (!connector->Connect(program_folder, data_folder, level)) {
    // Only a connector made here goes; the holders of an existing one keep it as it is.
    return nullptr;
  }
  if (made) g_connector = std::move(made);
  ++g_references;
  return g_connector.get();
}

bool DoradConnector::Release() {
  std::unique_ptr<DoradConnector> last;
  std::lock_guard guard(g_lock);
  if (!g_connector || g_references == 0) return false;
  if (--g_references == 0) last = std::move(g_connector);
  return true;
}

bool DoradConnector::Connect(const std::wstring& program_folder, const std::wstring& data_folder, int level) {
  if (program_folder_.empty()) program_folder_ = program_folder;
  if (data_folder_.empty()) data_folder_ = data_folder;
  loader_present_ = IsFile(Join(program_folder_, kLoader));
  try {
    if (level >= 2) WaitForService();
  } catch (const exceptions::error& e) {
    log::Error(kSite, "Create: has failed with code {} ({})", e.code(), e.what());
    return false;
  } catch (const std::exception& e) {
    log::Error(kSite, "Create: has failed with code {} ({})", -1, e.what());
    return false;
  }
  if (level >= 3) {
    if (!Load(rpc_library_, kRpcLibrary)) return false;
    if (!BindClientLibrary()) return false;
  }
  if (level < 2) return true;
  if (!Load(property_library_, kPropertyLibrary)) return false;
  if (!channel_reference_) {
    // The binding's result is not checked: without it every status fails and is ignored.
    if (g_channel_users++ == 0) connector::CreateTaskBinding();
    channel_reference_ = true;
  }
  return true;
}

void DoradConnector::WaitForService() {
  const DWORD state = systools::QueryServiceState(branding::GetThisLegacyVavovoravName());
  if (state != SERVICE_START_PENDING && state != SERVICE_RUNNING) return;
  HANDLE ready = root::CreateSharedEvent(nullptr, kServiceReadyEvent, TRUE, root::kSharedEventManualReset,
                                         EVENT_ALL_ACCESS);
  if (!ready) return;
  log::Notice(kSite, "Create: waiting for the service to be ready (max. 30sec)");
  // A service that never becomes ready is not an error: the run goes on without waiting longer.
  WaitForSingleObject(ready, kServiceReadyWaitMs);
  CloseHandle(ready);
}

bool DoradConnector::Load(Library& library, const wchar_t* name) {
  if (library.handle) return true;
  library.path = Join(program_folder_, name);
  if (HMODULE present = GetModuleHandleW(library.path.c_str())) {
    library.handle = present;
    return true;
  }
  SetLastError(0);
  HMODULE loaded = loader_present_ ? dll_loader::impl::LoadDll(library.path)
                                   : LoadLibraryExW(library.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!loaded) {
    const DWORD error = GetLastError();
    log::Error(kSite, L"Create: LoadLibraryEx('{}') has failed with code: {}", name,
               FormatErrorCode(static_cast<std::int32_t>(error ? error : ERROR_MOD_NOT_FOUND)));
    return false;
  }
  library.handle = loaded;
  library.loaded_here = true;
  return true;
}

void DoradConnector::Free(Library& library) {
  if (!library.handle || !library.loaded_here) return;
  // A module freed and reloaded under the path by someone else is not ours to free.
  if (GetModuleHandleW(library.path.c_str()) == library.handle) {
    try {
      if (loader_present_) {
        dll_loader::impl::FreeDll(library.handle);
      } else {
        FreeLibrary(library.handle);
      }
    } catch (const std::exception& e) {
      log::Error(kSite, e, "Destroy: freeing the library has failed");
    }
  }
  library.handle = nullptr;
}

bool DoradConnector::BindClientLibrary() {
  HMODULE module = rpc_library_.handle;
  create_binding_ = Bind<CreateBindingFn>(module, "PxsmRpcCreateBinding");
  destroy_binding_ = Bind<DestroyBindingFn>(module, "PxsmRpcDestroyBinding");
  disable_self_defense_ = Bind<DisableSelfDefenseFn>(module, "PxsmRpcDisableSelfDefense");
  refresh_global_state_ = Bind<RefreshGlobalStateFn>(module, "PxsmRpcRefreshGlobalState");
  start_shields_ = Bind<StartShieldsFn>(module, "PxsmRpcStartShields");
  get_url_params_ = Bind<GetUrlParamsFn>(module, "PxsmRpcPpProviderGetUrlParams");
  if (bound_) return true;
  if (!create_binding_ || !create_binding_(L"localhost")) {
    log::Error(kSite, "Create: {} function was not found in {} or that function returned FALSE.",
               "PxsmRpcCreateBinding", "PxsmRpch.dll");
    return false;
  }
  bound_ = true;
  return true;
}

DoradConnector::~DoradConnector() {
  if (bound_ && destroy_binding_ && rpc_library_.handle &&
      GetModuleHandleW(rpc_library_.path.c_str()) == rpc_library_.handle) {
    destroy_binding_();
  }
  Free(rpc_library_);
  if (channel_reference_) {
    std::lock_guard guard(g_lock);
    if (--g_channel_users == 0) connector::FreeTaskBinding();
  }
  Free(property_library_);
}

}  // namespace plx::services
