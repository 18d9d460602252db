#include "engine/operations/config/load_time_tables.h"

#include <vector>

#include "platform/crypto/crypto.h"
#include "products/browser_codes/browser_table.h"
#include "platform/windows.h"
#include "settings/config/settings_config.h"
#include "settings/product/product_plugin_load.h"
#include "telemetry/installer/statistics_keys.h"

namespace plx::mervik {

namespace {

constexpr DWORD kModulePathBuffer = 32000;

const LoadTimeTables* g_tables = nullptr;

}  // namespace

LoadTimeTables::LoadTimeTables(HMODULE module) {
  in_window_procedure_message_ = RegisterWindowMessageW(kInWndProcMessageName);
  unsigned int cookie = 0;
  rand_s(&cookie);
  in_window_procedure_cookie_ = cookie;
  taskbar_button_message_ = RegisterWindowMessageW(kTaskbarButtonMessageName);

  std::vector<wchar_t> buffer(kModulePathBuffer, L'\0');
  GetModuleFileNameW(module, buffer.data(), kModulePathBuffer);
  buffer.back() = L'\0';
  module_path_ = buffer.data();
  const std::size_t separator = module_path_.find_last_of(L"\\/");
  if (separator != std::wstring::npos) module_folder_ = module_path_.substr(0, separator);

  // The constant tables beside their readers belong to the same load (and go with the module's unload).
  (void)stats::RegistryStatisticsKeys();
  (void)branding::browser_table();

  settings::RegisterProductSettingsPlugin(&projects::settings_av::ProductPluginLoad,
                                         &projects::settings_av::ProductPluginUnload);
  g_tables = this;
}

LoadTimeTables::~LoadTimeTables() {
  if (g_tables == this) g_tables = nullptr;
}

const LoadTimeTables* EngineLoadTimeTables() { return g_tables; }

}  // namespace plx::mervik
