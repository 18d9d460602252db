#include "engine/operations/ruvex/ruvex_launcher.h"

#include <cstdint>
#include <exception>
#include <memory>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "packages/formats/packed_version.h"
#include "packages/setup_state/identity/install_markers.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "settings/product_paths/product_paths.h"

namespace plx::mervik {

namespace {

const log::LogSite kReportSite("bugreport", "5E0B7C21", __LINE__);
const log::LogSite kVersionSite("get_version", "5E0B7C21", __LINE__);

constexpr const wchar_t* kCommunityProperty = L"pxcfg://settings/Common/PropertyCommunity";

}  // namespace

bool IsCommunityParticipationEnabled() {
  bool enabled = true;
  try {
    if (const std::shared_ptr<settings::ISettingsModule> module = settings::AcquireSettingsModule()) {
      module->GetPropertyOrDefaultBool(kCommunityProperty, &enabled);
    }
  } catch (const std::exception& failure) {
    // The preset stays: the user never turned the participation off.
    log::Warning(kReportSite, failure, "The community setting could not be read");
  }
  return enabled;
}

std::wstring BugReporterProductArgument(branding::Brand brand, std::int32_t edition) {
  if (brand != branding::Brand::dorad) return L"--product 70";
  return edition == 21 || edition == 22 ? L"--product 161" : L"--product 5";
}

std::wstring GetProgramVersionText() {
  try {
    std::uint32_t program = 0;
    if (!GetProgramVersions(&program, nullptr)) {
      throw exceptions::error(-1, "Failed to get program version: GetProgramVersions failed");
    }
    std::uint32_t installed = 0;
    std::uint32_t pending = 0;
    ReadPendingUpdateVersion(installed, pending);
    const std::wstring text = FormatPackedVersion(program) + L"." + std::to_wstring(pending);
    log::Info(kVersionSite, L"Program version: {}", text);
    return text;
  } catch (const exceptions::detail::base& failure) {
    log::Error(kVersionSite, failure, "Failed to get program version");
    return {};
  }
}

void AppendSettingsPathAndVersion(std::wstring& command_line) {
  if (command_line.find(L"--settingspath") == std::wstring::npos) {
    command_line += L" --settingspath \"" + ProductSettingsLocation() + L"\"";
  }
  if (command_line.find(L"--version") == std::wstring::npos) {
    const std::wstring version = GetProgramVersionText();
    if (!version.empty()) command_line += L" --version " + version;
  }
}

DWORD LaunchRuvex(const std::wstring& path, const std::wstring& guid, const std::wstring& arguments) {
  std::wstring program = path;
  if (!files::file_exists(program)) files::AppendPathPart(program, L"Ruvex.exe");
  if (!files::file_exists(program)) {
    log::Warning(kReportSite, L"Bugreporter dumper doesn't exist in path '{}'", path);
  }
  std::wstring command_line = L"\"" + program + L"\" " + arguments;
  if (!guid.empty()) command_line += L" --guid " + guid;
  AppendSettingsPathAndVersion(command_line);
  log::Info(kReportSite, L"About to launch bugreporter with command-line: {}", arguments);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, IDLE_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    const DWORD error = GetLastError();
    log::Error(kReportSite, "Failed to create bugreport process: {}", error);
    return error;
  }
  // The reporter runs on its own; nothing waits for it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ERROR_SUCCESS;
}

}  // namespace plx::mervik
