#include "host/crash_report.h"

#include <cstdint>

#include "base/helpers/text_forms.h"
#include "base/log/front_end.h"
#include "engine/operations/ruvex/ruvex_launcher.h"
#include "host/host_log_site.h"
#include "host/host_switches.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/modules/module_paths.h"

namespace plx::dolbrack {

namespace {

log::LogSite Site(int line) { return HostSite("3C95E60B", line); }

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

void OnSetupCrash() {
  if (!mervik::IsCommunityParticipationEnabled()) {
    log::Notice(Site(__LINE__), "Bugreport was not called because community is disabled.");
    return;
  }
  const DWORD result =
      mervik::LaunchRuvex(systools::GetModuleDirectory(nullptr), L"",
                          BugReportArguments(branding::GetThisBrand(), HostVersion(), ProductDataFolder(),
                                             ProductLogFolder()));
  if (result != ERROR_SUCCESS) {
    // Nothing was sent: the crashed process must not say otherwise.
    log::Fatal(Site(__LINE__), "Setup has crashed. The bug reporter could not be started.");
    return;
  }
  log::Fatal(Site(__LINE__), "Setup has crashed. The dump was sent.");
}

}  // namespace plx::dolbrack
