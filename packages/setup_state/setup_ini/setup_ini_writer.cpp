// The writer of setup.ini: a new document holding exactly the record, saved beside the file as ".tmp",
// flushed and moved over the old file, so that a reader (or a boot after a crash) finds the old or the new
// state whole.
#include "base/encoding/base64.h"
#include "base/files/operations/file_info.h"
#include "base/files/operations/file_operations.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"
#include "packages/setup_state/setup_ini/part_versions.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "packages/setup_state/setup_ini/start_type_names.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

log::LogSite site(int line) { return log::LogSite("setupini", "5E7A10C4", line); }

void write_part_version(ini::ini_section& section, const PartVersion& version) {
  section.set_string(L"name", version.name);
  section.SetInt(L"version", version.version);
  section.SetInt(L"time", version.time);
  section.set_string(L"dsa", plx::strings::BytesToHexStringW(version.dsa));
}

std::wstring summary_line(const std::wstring& part, const PartVersion& version) {
  const bool shortened = part == L"program" || part == L"setup";
  const std::uint32_t written = shortened ? ProductLineVersion(version.version) : static_cast<std::uint32_t>(version.version);
  return version.name + L"," + std::to_wstring(written) + L"," + std::to_wstring(version.time);
}

void fill(const SetupIni& state, ini::ini_file& file) {
  ini::ini_section& common = file.get_section(L"Common");
  common.set_string(L"GUID", state.guid);
  common.SetInt(L"GuidCreated", state.guid_created);
  try {
    state.SavePersistentIdentity();
  } catch (const std::exception& failure) {
    log::Warning(site(43), failure, "Saving the persistent identity failed");
  }
  common.SetInt(L"Edition", state.edition);
  if (state.new_edition != -1) common.SetInt(L"NewEdition", state.new_edition);
  if (state.real_edition != -1) common.SetInt(L"RealEdition", state.real_edition);
  common.set_string(L"SubEdition", state.sub_edition);
  if (!state.new_sub_edition.empty()) common.set_string(L"NewSubEdition", state.new_sub_edition);
  common.set_string(L"ProductId", state.product_id);
  common.set_string(L"BuildId", state.build_id);
  common.set_string(L"Cookie", state.cookie);
  common.set_string(L"Psh", state.psh);
  common.set_string(L"GaCid", state.ga_cid);
  std::wstring previous;
  for (const std::int32_t edition : state.previous_editions) {
    if (!previous.empty()) previous += L",";
    previous += std::to_wstring(edition);
  }
  common.set_string(L"PreviousEditions", previous);
  if (state.debug) common.SetInt(L"Debug", 1);
  common.set_string(L"NewDirectoryName", state.new_installer.directory);

  ini::ini_section& installer = file.get_section(L"NewInstaller");
  installer.set_string(L"Directory", state.new_installer.directory);
  installer.set_string(L"Launcher", state.new_installer.launcher);
  installer.set_string(L"Params", state.new_installer.params);

  if (state.delayed_needed) {
    ini::ini_section& delayed = file.get_section(L"DelayedInstallation");
    delayed.SetInt(L"IsNeeded", 1);
    if (state.session_id) delayed.SetInt(L"SessionId", *state.session_id);
    const std::vector<std::uint8_t> bytes = plx::platform::to_utf16le(state.delayed_command_line);
    const std::string base64 = plx::strings::Base64Encode(bytes.data(), bytes.data() + bytes.size());
    delayed.set_string(L"CmdLine", std::wstring(base64.begin(), base64.end()));
    for (const auto& [number, phase] : state.delayed_phases) {
      ini::ini_section& section = delayed.get_section(std::to_wstring(number));
      const auto put = [&section](const wchar_t* key, const wchar_t* name) {
        if (name) section.set_string(key, name);
      };
      put(L"SetupStartType", detail::name_of(detail::kSetupStartTypeNames, phase.setup_start_type));
      put(L"SetupProgressType", detail::name_of(detail::kSetupProgressTypeNames, phase.setup_progress_type));
      put(L"UiStartType", detail::name_of(detail::kUiStartTypeNames, phase.ui_start_type));
      ini::ini_section& components = section.get_section(L"Components");
      for (const std::wstring& component : phase.components) components.SetInt(component, 1);
    }
  }

  for (const auto& [name, part] : state.parts) {
    ini::ini_section& section = file.get_section(L"parts").get_section(name);
    write_part_version(section.get_section(L"current"), part.current);
    write_part_version(section.get_section(L"latest"), part.latest);
    ini::ini_section& groups = section.get_section(L"groups");
    for (const auto& [group, value] : part.groups) groups.SetInt(group, value);
    if (name == L"program") {
      ini::ini_section& product_groups = file.get_section(L"product.groups");
      for (const auto& [group, value] : part.groups) product_groups.SetInt(group, value != 0 ? 1 : 0);
    }
    file.get_section(L"product.parts.current").set_string(name, summary_line(name, part.current));
    file.get_section(L"product.parts.latest").set_string(name, summary_line(name, part.latest));
  }
}

void flush_ignoring_errors(const std::wstring& path) {
  try {
    plx::files::flush_file(path);
  } catch (const std::exception&) {
  }
}

}  // namespace

bool SetupIni::WriteCopy(const std::wstring& path) const {
  ini::ini_file file;
  file.set_encoding(encoding);
  fill(*this, file);
  if (!file.save(path)) {
    const DWORD error = GetLastError();
    log::Error(site(119), L"Writing '{}' failed with error {}", path, error);
    // A full disk leaves the copy empty: it goes, so that nothing stands beside setup.ini but setup.ini.
    plx::files::delete_file(path, 1);
    SetLastError(error);
    return false;
  }
  flush_ignoring_errors(path);
  return true;
}

bool SetupIni::Save() {
  const std::wstring temporary = ini_path + L".tmp";
  if (!WriteCopy(temporary)) return false;
  if (!plx::files::move_file(temporary, ini_path, true, 10)) {
    log::Error(site(124), L"Replacing '{}' failed with error {}", ini_path, GetLastError());
    return false;
  }
  flush_ignoring_errors(ini_path);
  return true;
}

}  // namespace plx::mervik
