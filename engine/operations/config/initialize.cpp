// The engine's initialisation of a run (MervikProcess::Initialize): what the local storage records of the run
// before the GUI is acquired with it.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/operations/config/clear_edition.h"
#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "packages/descriptions/package_info.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "products/identity/this_product.h"
#include "engine/gui/gui_wizard.h"
#include "engine/process/endpoints/instance_names.h"
#include "routing/rpc/rpc_module.h"
#include "services/compat/comp_checker_impl.h"
#include "services/compat/setup_texts.h"
#include "telemetry/installer/event_manager.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "3B7D0E52", __LINE__);

constexpr int kFinishDelayedMode = 16;
constexpr int kFinishDelayedOperation = 18;
constexpr int kInstall = 2, kChange = 3, kUpdateProgram = 10;
// The record of a delayed installation's first phase.
constexpr std::uint8_t kFirstDelayedPhase = 1;

std::int32_t InstallTypeOf(int start_mode, int operation, bool program_loaded) {
  if (operation == 7 || operation == 10 || operation == 11) return 2;
  if (operation == 3 || start_mode == 5) return 3;
  if (operation == 4 || operation == 5) return 4;
  if (operation == 6) return 5;
  if (IsSfxStartMode(start_mode) || operation == kFinishDelayedOperation || start_mode == kFinishDelayedMode) {
    return 1;
  }
  return program_loaded ? 2 : 1;
}

}  // namespace

std::int32_t DefaultClearEdition(branding::Brand brand) { return brand == branding::Brand::xal ? 16 : 12; }

bool MervikProcess::Initialize(HMODULE module) {
  if (!local_storage_) return false;  // outside Init..Shutdown
  LocalStorage& storage = *local_storage_;
  SetupIni& ini = setup_state_.setup_ini;
  const int mode = state_.start_mode;
  const int operation = state_.operation;
  const CommandLine& command_line = state_.command_line;

  storage.language = state_.mLanguage;
  storage.SetProgramFolder(state_.mSymbols.ExpandPath(L"%ROPATH%"));
  storage.default_program_folder = storage.program_folder;
  storage.SetDataFolder(state_.mSymbols.ExpandPath(L"%RWPATH%"));

  if (mode == 14 || mode == 15) {
    storage.edition = GetInstalledEdition();
    storage.sub_edition = ini.sub_edition;
    if (storage.edition == -1) {
      storage.edition = DefaultClearEdition(branding::GetThisBrand());
      storage.sub_edition.clear();
    }
    storage.product_name_override = L"Clear";
    storage.product_title_override = branding::GetThisVavovoravName() + L" Clear";
    storage.SetSetupFolder(state_.container_folder.c_str());
  } else if (state_.IsSfxStart()) {
    storage.edition = state_.edition;
    storage.sub_edition = state_.sub_edition;
    storage.SetSetupFolder(state_.container_folder.c_str());
  } else {
    if (state_.edition != -1 && (operation == kUpdateProgram || operation == kChange)) {
      storage.edition = state_.edition;
      storage.sub_edition = state_.sub_edition;
    } else {
      storage.edition = GetInstalledEdition();
      storage.sub_edition = ini.sub_edition;
    }
    storage.SetSetupFolder(state_.mSymbols.ExpandPath(L"%SETUPPATH%").c_str());
    storage.control_panel_start = mode == 4;
  }

  // The identity of the command line wins; what it lacks comes from the installed product.
  if (!command_line.HasOption(L"cookie")) state_.cookie = ini.cookie;
  if (!command_line.HasOption(L"build_id")) state_.build_id = ini.build_id;
  if (!command_line.HasOption(L"psh") && operation != kInstall) state_.psh = ini.psh;
  ini.debug = state_.debug;

  storage.installation_guid = ini.guid;
  storage.cookie = state_.cookie;
  storage.stored_settings = state_.stored_settings;
  storage.debug = state_.debug;
  storage.online_installer = state_.IsOnlineInstaller();
  storage.installation_guid_created = ini.guid_created;
  storage.start_type = state_.setup_start_type;
  storage.progress_type = state_.progress_type;

  if (ini.delayed_needed && state_.IsSfxStart()) {
    storage.delayed_phase = 1;
  } else if (mode == kFinishDelayedMode || operation == kFinishDelayedOperation) {
    storage.delayed_phase = 2;
  }

  if (std::wstring machine_id = MachineIdText(); !machine_id.empty()) storage.machine_id = std::move(machine_id);
  // The run's analytics identity reports the same fingerprint and this module's product.
  storage.fingerprint = storage.machine_id;
  try {
    storage.branding_product = static_cast<std::int32_t>(branding::GetThisProduct().product);
  } catch (const std::exception&) {
    storage.branding_product = -1;  // a module without its product's version resource
  }
  storage.repository_id =
      ini::read_string(files::combine_path(storage.GetSetupFolder(), L"servers.def"), L"servers", L"repoid", L"");

  const PartInfo* program = pkg_engine_ ? pkg_engine_->GetPart(L"program") : nullptr;
  storage.install_type = InstallTypeOf(mode, operation, program != nullptr);

  storage.progress = progress_.get();
  if (group_definitions_) {
    storage.selection_trees = std::make_shared<const LocalStorage::SelectionTrees>(group_definitions_->selectionTrees);
  }

  if (pkg_engine_ && !state_.managed) {
    if (const PartInfo* part = pkg_engine_->GetPart(L"program")) {
      storage.current_program_version = part->installed.version;
      storage.latest_program_version = part->latest.version;
      storage.new_version = part->latest.version;  // what an installation installs
    }
    if (const PartInfo* part = pkg_engine_->GetPart(L"vps")) {
      storage.current_definitions_version = part->installed.version;
      storage.latest_definitions_version = part->latest.version;
    }
  }

  std::int32_t target_edition = state_.edition;
  if (target_edition == -1) target_edition = ini.new_edition;
  if (target_edition == -1) target_edition = ini.real_edition;
  if (target_edition == -1) target_edition = ini.edition;
  current_edition_ = GetInstalledEdition();
  storage.current_edition = current_edition_;
  // The end of the run compares the edition it leaves with this one.
  state_.edition_at_start = current_edition_;

  LoadConfig(target_edition);

  DelayedPhase first;
  if (ini.delayed_needed && ini.GetDelayedPhase(kFirstDelayedPhase, first)) {
    storage.start_type = static_cast<std::int32_t>(first.setup_start_type);
    storage.progress_type = static_cast<std::int32_t>(first.setup_progress_type);
  }

  LoadOffers(module);

  // The checks' texts are the GUI host's strings, and the vault check asks the product UI's instance.
  compat::RegisterEngineServices(&GuiWizard::GetHostString, [] {
    return GetUiInstanceName(*event_routing::rpc::RpcModuleInterface().Acquire());
  });
  storage.compatibility_checker =
      std::make_shared<CompCheckerImpl>(&storage, command_line.HasOption(L"Z4migration"));

  // A repeated initialisation ends the earlier analytics object first: its end detaches the log file that
  // the new one names.
  storage.SetEventManager(nullptr);
  try {
    storage.SetEventManager(std::make_shared<::EventManager>(storage));
  } catch (const std::exception& e) {
    log::Fatal(kSite, "The analytics of the run could not be set up: {}", e.what());
    return false;
  }
  return true;
}

}  // namespace plx::mervik
