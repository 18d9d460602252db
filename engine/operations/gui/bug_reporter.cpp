// The bug reporter of the wizard interface: started, unless the user left the community, with the product
// code, the engine's version, the log, configuration and program folders and the product's data folders
// that exist.
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_info.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/operations/ruvex/ruvex_launcher.h"
#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "platform/machine/environment/known_folders.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr int kDone = 3, kFailed = 4;

// The data folders of the maker's products below the common application data folder that a report may take.
constexpr const wchar_t* kReportFolders[][2] = {
    {L"Dorad Software", L"Dorad"}, {L"Dorad Software", L"Lumic"}, {L"Xal", L"Vavovorav"}, {L"Xal", L"Lumic"}};

void AppendPathOption(std::wstring& arguments, const wchar_t* option, const std::wstring& path) {
  arguments += L" " + std::wstring(option) + L" \"" + path + L"\"";
}

}  // namespace

int MervikProcess::SgwRunBugReporter(LocalStorage* storage, GuiWizard*) {
  if (!IsCommunityParticipationEnabled()) {
    log::Notice(kSite, "Setup has not called bug-reporter because community is disabled.");
    return kDone;
  }
  const std::wstring module = files::get_module_path(module_);
  const std::wstring program_folder = files::get_parent_directory(module);

  std::wstring arguments = BugReporterProductArgument(branding::GetThisBrand(), storage ? storage->edition : -1);
  try {
    const files::file_version version = files::get_version(module);
    const auto& p = version.parts;
    if (p[0] || p[1] || p[2] || p[3]) arguments += fmt::format(L" --version {}.{}.{}.{}", p[0], p[1], p[2], p[3]);
  } catch (const std::exception&) {
    // A module without a version resource gives no version.
  }
  arguments += L" --send dumps|report";
  AppendPathOption(arguments, L"--logpath", files::combine_path(PersistentDataFolder(), L"Logs"));
  AppendPathOption(arguments, L"--configpath", storage ? storage->GetSetupFolder() : std::wstring());
  AppendPathOption(arguments, L"--programpath", program_folder);
  const std::wstring common_data = files::get_known_folder_path(FOLDERID_ProgramData);
  for (const auto& [company, name] : kReportFolders) {
    const std::wstring folder = common_data + L"\\" + company + L"\\" + name;
    if (files::directory_exists(folder)) AppendPathOption(arguments, L"--path", folder);
  }

  const DWORD result = LaunchRuvex(program_folder, storage ? storage->installation_guid : std::wstring(), arguments);
  if (result == 0) {
    log::Notice(kSite, L"Setup has called bug-reporter with args '{}'", arguments);
    return kDone;
  }
  log::Error(kSite, L"Setup has failed to call bug-reporter with args '{}', code {}", arguments, result);
  return kFailed;
}

}  // namespace plx::mervik
