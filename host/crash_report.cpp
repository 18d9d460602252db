#include "host/crash_report.h"

#include <cstdint>

#include "base/helpers/text_forms.h"
#include "base/log/front_end.h"
#include "framework/settings/src/property/settings.h"
#include "host/host_log_site.h"
#include "host/host_switches.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/module_paths.h"
#include "system/processes/process_launcher.h"

namespace plx::dolbrack {

namespace {

log::LogSite Site(int line) { return HostSite("3C95E60B", line); }

constexpr const wchar_t* k_community_property = L"pxcfg://settings/Common/PropertyCommunity";

// The preset stays when the setting cannot be read.
bool CommunityEnabled() {
  bool enabled = true;
  try {
    if (const std::shared_ptr<settings::ISettingsModule> module = settings::AcquireSettingsModule()) {
      module->GetPropertyOrDefaultBool(k_community_property, &enabled);
    }
  } catch (const std::exception& failure) {
    log::Warning(Site(__LINE__), failure, "The community setting could not be read");
  }
  return enabled;
}

// The host file's version; all zero when it has no version resource.
files::file_version HostVersion() {
  try {
    return files::get_version(HostProgramFile());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::wstring BugReportArguments(branding::Brand brand, const files::file_version& host_version,
                                std::wstring data_folder, const std::wstring& log_folder) {
  std::wstring arguments = brand == branding::Brand::xal ? L"--product 70" : L"--product 5";
  std::uint64_t version = 0;
  for (const std::uint16_t part : host_version.parts) version = (version << 16) | part;
  if (version != 0) arguments += L" --version " + FormatVersionQuad(version);
  while (!data_folder.empty() && data_folder.back() == L'\\') data_folder.pop_back();
  arguments += L" --send dumps|report --path \"" + data_folder + L"\"";
  arguments += L" --logpath \"" + log_folder + L"\"";
  return arguments;
}

void LaunchRuvex(const std::wstring& arguments) {
  const std::wstring command = L"\"" + systools::GetModuleDirectory(nullptr) + L"\\Ruvex.exe\" " + arguments;
  systools::ProcessLauncher(command, false, 0, nullptr).Start();
}

void OnSetupCrash() {
  if (!CommunityEnabled()) {
    log::Notice(Site(__LINE__), "Bugreport was not called because community is disabled.");
    return;
  }
  try {
    LaunchRuvex(BugReportArguments(branding::GetThisBrand(), HostVersion(), ProductDataFolder(), ProductLogFolder()));
  } catch (const std::exception& failure) {
    // Nothing was sent: the crashed process must not say otherwise, nor throw into the crash guard.
    log::Fatal(Site(__LINE__), failure, "Setup has crashed. The bug reporter could not be started.");
    return;
  }
  log::Fatal(Site(__LINE__), "Setup has crashed. The dump was sent.");
}

}  // namespace plx::dolbrack
