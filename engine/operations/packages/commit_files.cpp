// The commit-extracted-files action's callback (MervikProcess::AcsCommitFiles): the run's file transaction
// carried out, then what must happen exactly when the new files are in place: the session and the edition
// of the setup state, the product state, the custom installation's properties, the proxy file, the
// launcher record and the migrations of a program update. Beside it the two small action callbacks.
#include <string>

#include <pugixml.hpp>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/offers/setup_gui_offers.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/progress/progress_callback.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "net/download/dld_wrapper.h"
#include "offers/local_storage.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/key.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr int kInstall = 2, kChange = 3, kUninstall = 6, kUpdateProgram = 10, kFinishDelayed = 18;
constexpr const wchar_t* kSelfDefense = L"pxcfg://settings/SelfDefense/SelfDefense";
constexpr const char* kShowNotifications = "fShowNotifications";

// The editions whose update from an old program switches the program-update mode.
bool SwitchesUpdateMode(int edition) {
  switch (edition) {
    case 1: case 2: case 3: case 12: case 15: case 16: case 19: return true;
    default: return edition >= 21 && edition <= 33;
  }
}

// Removes the first volatile key on the product's path in one registry view, so that later values persist.
void RemoveVolatileProductKey(REGSAM view) {
  registry::key_path path(HKEY_LOCAL_MACHINE, ProductRegistrySubkey());
  path.flags = view;
  try {
    if (registry::key_vessel(path).remove_volatile_in_path()) {
      log::Warning(kSite, L"AcsCommitFiles: Some part of the key '{}' was volatile, that keys/subkeys were deleted!",
                   path.path);
    }
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, std::string_view(e.what()));
  }
}

struct BufferWriter : pugi::xml_writer {
  void write(const void* data, std::size_t size) override {
    bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  }
  std::vector<std::uint8_t> bytes;
};

// The sandbox of programs up to 21.5 shows its notifications only with the flag set; older files gain it.
void AddShowNotificationsFlag(const std::wstring& path) {
  std::vector<std::uint8_t> content;
  try {
    content = files::get_file_content(path);
  } catch (const exceptions::detail::base&) {
    return;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size(), pugi::parse_full);
  if (!parsed) return;
  pugi::xml_node ks = document.first_element_by_path("ZudConfig/Kernel/KS");
  pugi::xml_attribute flags = ks.attribute("flags");
  if (!flags) return;
  const std::string value = flags.value();
  if (value.empty() || value.find(kShowNotifications) != std::string::npos) return;
  ks.remove_attribute(flags);
  ks.append_attribute("flags") = (value + " | " + kShowNotifications).c_str();
  BufferWriter writer;
  document.save(writer, "\t", pugi::format_default | pugi::format_write_bom, parsed.encoding);
  const std::wstring temporary = path + L".tmp";
  try {
    files::set_file_content(temporary, writer.bytes.data(), writer.bytes.size(), files::content_create_always);
  } catch (const exceptions::detail::base&) {
    log::Error(kSite, L"Cannot write to file: '{}'", temporary);
    return;
  }
  if (files::move_file(temporary, path, true, 3)) log::Notice(kSite, L"fShowNotifications added to '{}'", path);
}

}  // namespace

std::int32_t MervikProcess::AcsCommitFiles(const std::set<std::wstring>& parts) {
  RemoveVolatileProductKey(KEY_WOW64_32KEY);
  RemoveVolatileProductKey(KEY_WOW64_64KEY);

  const int operation = state_.operation;
  const bool program = parts.count(L"program") != 0;
  // The state the files are committed with: its session and edition settled as the new files give them.
  SetupIni next = setup_state_.setup_ini;
  if (operation == kInstall) {
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session)) next.session_id = static_cast<std::int32_t>(session);
  }
  if (program && next.real_edition != -1 &&
      (next.edition == -1 || operation == kInstall || operation == kUpdateProgram || operation == kChange)) {
    next.edition = next.real_edition;
  }
  const bool saves_state = program && operation != kFinishDelayed && operation != kUninstall &&
                           state_.start_mode != 16 && state_.start_mode != 10 && state_.start_mode != 11;
  // The product state joins the transaction: a commit cut short leaves setup.ini on the side the files are on.
  const bool staged = saves_state && StageProductState(next);
  try {
    state_.mTransaction.Commit();
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, "AcsCommitFiles: commit has failed with code {}, update should be cancelled!", e.code());
    return e.code();
  }

  setup_state_.setup_ini = std::move(next);
  if (const std::shared_ptr<CorvilDownloader> downloader = std::move(corvil_downloader_)) downloader->Apply();
  if (staged) {
    ProductStateCommitted();
  } else if (saves_state) {
    SaveProductState(false);
  }

  if (operation == kInstall && program) {
    const std::wstring program_folder = state_.mSymbols.ExpandPath(L"%ROPATH%");
    const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone();
    for (const auto& [path, value] : state_.custom_settings.properties) {
      // Over an installed product the file must not switch its self-protection off.
      if (state_.product_installed && platform::iequals(path, kSelfDefense)) {
        log::Warning(kSite, L"AcsCommitFiles: Setting property '{}' is forbidden for security reason!", path);
        continue;
      }
      if (module) module->SetPropertyString(path.c_str(), value);
      log::Info(kSite, L"AcsCommitFiles: Property '{}' set to '{}'.", path, value);
    }
    if (download_wrapper_) download_wrapper_->proxySettings.SaveToSetupDir(program_folder);
    if (module) module->SetPropertyInt32(L"pxcfg://settings/Common/BusinessManaged", state_.managed ? 1 : 0);
    RecordInstallTree();
  }

  if (operation == kUpdateProgram) {
    const PartInfo* part = pkg_engine_ ? pkg_engine_->GetPart(L"program") : nullptr;
    const std::uint32_t at_start = part ? part->loaded_installed_version : 0xFFFFFFFF;
    if (SwitchesUpdateMode(state_.edition) && at_start != 0xFFFFFFFF && (at_start & 0xFFFF) <= 2021) {
      ChangeProgramUpdateMode(local_storage_.get());
    }
    if (local_storage_) MoveDataFolder(*local_storage_);
    const std::uint32_t installed = part ? part->installed.version : 0xFFFFFFFF;
    if (at_start != 0xFFFFFFFF && at_start < 0x15050000 && installed != 0xFFFFFFFF && installed < 0x15060000) {
      AddShowNotificationsFlag(state_.mSymbols.ExpandPath(L"%RWPATH%\\zud_lconfig.xml"));
    }
  }
  return 0;
}

std::int32_t MervikProcess::AcsInstallProducts(std::uint32_t progress) {
  // The offered products are installed only through the setup GUI; a silent run has none.
  if (!gui_) return 0;
  if (local_storage_ && local_storage_->progress) local_storage_->progress->EnableCancel(false);
  SetupGuiInstallProducts(progress == 0 ? 150 : progress);
  return 0;
}

std::int32_t MervikProcess::AcsSetNewInstaller(const wchar_t* launcher, const wchar_t* parameters,
                                               const wchar_t* directory) {
  NewInstallerInfo record = setup_state_.setup_ini.NewInstaller();
  if (launcher) record.launcher = launcher;
  if (parameters) record.params = parameters;
  if (directory) record.directory = directory;
  setup_state_.setup_ini.SetNewInstaller(record);
  return 0;
}

}  // namespace plx::mervik
