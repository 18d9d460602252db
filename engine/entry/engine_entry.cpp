#include "engine/entry/engine_entry.h"

#include <curl/curl.h>

#include <memory>
#include <new>
#include <string>

#include "base/log/logger.h"
#include "base/root/root_init.h"
#include "engine/gui/gui_wizard.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "guard/crash_guard.h"
#include "offers/local_storage.h"
#include "packages/setup_state/installed_folders.h"
#include "packages/setup_state/identity/setup_languages.h"
#include "platform/memory/memory_regions.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"

namespace {

[[noreturn]] void OutOfMemory() { throw std::bad_alloc(); }

// Each call acquires the module through a fresh reference, released at once.
template <class Call>
void OnSettings(Call call) {
  if (const std::shared_ptr<plx::settings::ISettingsModule> settings = plx::settings::AcquireSettingsModule()) {
    call(*settings);
  }
}

// The engine's own copy of the crash guard takes manual dumps only (no hooks: the host's copy has them), at
// most three counted, into the product's log folder. A build of the engine without a copy goes on.
void InstallEngineCrashGuard() {
  try {
    const std::shared_ptr<plx::crashguard::ICrashGuardModule> guard = plx::crashguard::GetCrashGuardModule();
    guard->DisableSettings();
    guard->Install(ProductLogFolder(), 0, 3);
  } catch (const plx::exceptions::detail::base&) {
  }
}

void UninstallEngineCrashGuard() {
  try {
    plx::crashguard::GetCrashGuardModule()->Uninstall();
  } catch (const plx::exceptions::detail::base&) {
  }
}

}  // namespace

namespace plx::mervik {

HMODULE EngineModuleBase() {
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(reinterpret_cast<const void*>(&EngineModuleBase), &info, sizeof info) != sizeof info) {
    return nullptr;
  }
  return static_cast<HMODULE>(info.AllocationBase);
}

}  // namespace plx::mervik

extern "C" {

std::int32_t MervikInit() {
  std::set_new_handler(OutOfMemory);
  plx::root::InitCore(1);
  plx::root::InitBaseLibrary(1);
  DWORD result = 0;
  if (const DWORD code = plx::root::InitOsLayer(4)) result = code;
  if (const DWORD code = plx::root::InitDynamicImports(0)) result = code;
  curl_global_init(CURL_GLOBAL_ALL);
  OnSettings([](plx::settings::ISettings& settings) { settings.SetRpcMarshalingIntoService(false); });
  // Local stores only: neither the event-bus client nor its server is started.
  OnSettings([](plx::settings::ISettings& settings) { settings.SetIntegrationMode(plx::settings::Local); });
  OnSettings([](plx::settings::ISettings& settings) { settings.StopPropertyCache(); });
  if (const std::shared_ptr<plx::log::ILogger> logger = plx::log::GetLogModule()) logger->SetDebuggerLevel(0);
  InstallEngineCrashGuard();
  return static_cast<std::int32_t>(result);
}

std::int32_t MervikCleanup() {
  UninstallEngineCrashGuard();
  // The protocol-buffer library is not linked into the engine yet: it has nothing to shut down.
  curl_global_cleanup();
  DWORD result = 0;
  if (const DWORD code = plx::root::ReleaseDynamicImports()) result = code;
  if (const DWORD code = plx::root::ReleaseOsLayer()) result = code;
  plx::root::InitBaseLibrary(0);
  plx::root::InitCore(0);
  return static_cast<std::int32_t>(result);
}

bool LoadSetupString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint32_t language) {
  const auto storage = std::unique_ptr<LocalStorage>(new (std::nothrow) LocalStorage());
  if (!storage) return false;
  plx::mervik::GuiWizard* wizard = plx::mervik::GuiWizard::Acquire(plx::mervik::EngineModuleBase(), storage.get());
  if (!wizard) return false;
  const bool result = wizard->LoadString(id, buffer, size, static_cast<std::uint16_t>(language));
  plx::mervik::GuiWizard::Release();
  return result;
}

bool LoadLanguageName(std::uint32_t language_id, std::uint16_t text_language, wchar_t* buffer, std::uint32_t* size) {
  for (const plx::mervik::SetupLanguage& language : plx::mervik::GetLanguageTable()) {
    if (language.language_id == static_cast<std::uint16_t>(language_id)) {
      return LoadSetupString(static_cast<std::uint32_t>(language.string_id), buffer, size, text_language);
    }
  }
  return false;
}

bool RequestReboot() {
  plx::mervik::MervikState state;
  std::wstring setup_folder;
  if (!plx::mervik::FindInstalledProductFolders(nullptr, nullptr, &setup_folder, nullptr, nullptr, nullptr)) {
    return false;
  }
  state.LoadRebootFlag(setup_folder.c_str());
  state.SetRebootNeeded();
  state.SaveState(setup_folder.c_str());
  return true;
}

}  // extern "C"
