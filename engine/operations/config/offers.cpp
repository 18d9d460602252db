// The offers of a run (MervikProcess::LoadOffers), the business console's files of an installation
// (ExportKccConfig) and what the installed product shows afterwards (ApplyShowOptions).
#include <array>
#include <memory>
#include <string>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/settings/src/property/settings.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr const wchar_t* kOfferTool = L"plxOfferTool.exe";
// The signed-file check of the programs the engine starts on its own (the launcher's mode).
constexpr DWORD kLauncherCheck = 0x12;
constexpr std::int32_t kThirdValue = 67;
constexpr std::int32_t kRemoteOfferValue = 76;
constexpr int kControlPanel = 4, kUninstall = 6;

struct OfferedProduct {
  std::int32_t id;
  std::int32_t progress_text;
  std::int32_t failure_text;
};
constexpr std::array<OfferedProduct, 3> kOffered = {{{offering::GoogleChrome::kId, 11000, 11001},
                                                     {offering::GoogleToolbar::kId, 11002, 11003},
                                                     {offering::Kelvane::kId, 11016, 11017}}};

// A file (not a folder) that carries a valid signature of the product's own scheme.
bool IsSignedProgram(const std::wstring& path) {
  int key = 0;
  return files::file_exists(path) && root::DSA_FileVerify(path.c_str(), kLauncherCheck, &key);
}

// The first signed candidate: "~plxOfferTool.exe" of the setup folder, the tool beside the engine module, the
// tool of the setup folder. None: the setup folder's path when no file lies there, so that the offers find no
// tool; empty when an unsigned file lies there, so that it is never started.
std::wstring FindOfferTool(const std::wstring& setup_folder, HMODULE module) {
  const std::wstring first = files::combine_path(setup_folder, std::wstring(L"~") + kOfferTool);
  if (IsSignedProgram(first)) return first;
  try {
    const std::wstring engine_folder = files::get_parent_directory(files::get_module_path(module));
    const std::wstring beside = files::combine_path(engine_folder, kOfferTool);
    if (IsSignedProgram(beside)) return beside;
  } catch (const exceptions::detail::base&) {
    // The engine module's path is unavailable: the setup folder's tool is the last candidate.
  }
  const std::wstring last = files::combine_path(setup_folder, kOfferTool);
  if (IsSignedProgram(last)) return last;
  if (!files::file_exists(last)) return last;
  log::Warning(kSite, L"The offer tool '{}' does not carry a valid signature and is not used.", last);
  return {};
}

// Read afresh (once per run): the process's cached record would outlive a machine a test replaces.
bool IsWindows10OrLater() {
  return environment::detail::is_windows10_build_or_later(environment::detail::build_version_record().info, 0);
}

std::int32_t InitialOfferState(std::int32_t id, bool windows10, std::uint16_t language) {
  if (id == offering::GoogleChrome::kId && !windows10 && language != 1031 && language != 1036) return 2;
  return 1;
}

void SetBoolSetting(const wchar_t* path) {
  if (const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone()) {
    // Booleans are stored as 32-bit numbers.
    module->SetPropertyInt32(path, 1);
  }
}

}  // namespace

void MervikProcess::LoadOffers(HMODULE module) {
  if (!local_storage_) return;  // outside Init..Shutdown
  LocalStorage& storage = *local_storage_;
  const bool forced = state_.command_line.HasOption(L"forceoffers");
  if (state_.IsSilentSfxStart() && !forced) return;

  auto manager = std::make_shared<offering::ProductManager>();
  storage.offer_manager = manager;
  manager->tool_path = FindOfferTool(storage.GetSetupFolder(), module);

  const int mode = state_.start_mode;
  if (mode != kControlPanel && state_.operation != kUninstall) {
    const bool windows10 = IsWindows10OrLater();
    for (const OfferedProduct& offered : kOffered) {
      manager->CreateProduct(offered.id);
      const std::shared_ptr<offering::Product> product = manager->GetProduct(offered.id);
      product->installing_text_id = offered.progress_text;
      product->failed_text_id = offered.failure_text;
      product->extra_attribute = kThirdValue;
      std::int32_t state = InitialOfferState(offered.id, windows10, storage.language);
      const auto options = storage.offer_options.find(product->GetName());
      if (options != storage.offer_options.end() && !forced && options->second.default_state >= 0) {
        state = options->second.default_state;
      }
      product->state = state;
    }
  }
  if (manager->remote_offer()) manager->remote_offer()->extra_attribute = kRemoteOfferValue;
  if (!state_.IsSfxStart() && mode != kControlPanel) manager->LoadFromDirectory(storage.GetSetupFolder());
}

void MervikProcess::ExportKccConfig() {
  const std::wstring temp = state_.mSymbols.ExpandPath(L"%TEMPPATH%");
  // A failed copy leaves the installation without that file; the other is still copied.
  if (!state_.business_config_file.empty()) {
    files::copy_file(state_.business_config_file, files::combine_path(temp, L"kcc.cfg"), true, 3);
  }
  if (!state_.business_public_key_file.empty()) {
    files::copy_file(state_.business_public_key_file, files::combine_path(temp, L"kcpub.key"), true, 3);
  }
}

void MervikProcess::ApplyShowOptions() {
  bool show_chrome = false;
  const LocalStorage* storage = local_storage_.get();
  if (storage && storage->offer_manager) {
    if (const auto chrome = storage->offer_manager->GetProduct(offering::GoogleChrome::kId)) {
      const bool installed = chrome->check_ran && chrome->install_tried && chrome->install_return == 0;
      if (chrome->state > 0 && (chrome->try_offer || installed)) {
        SetBoolSetting(L"pxcfg://settings/Common/ShowChrome");
        show_chrome = true;
      }
    }
  }
  const std::int32_t edition = GetInstalledEdition();
  const bool listed = edition == 1 || edition == 2 || edition == 3 || edition == 12 || edition == 15 ||
                      edition == 16 || edition == 19 || (edition >= 21 && edition <= 33);
  if (listed && !show_chrome && state_.HasGui()) SetBoolSetting(L"pxcfg://settings/Common/ShowWelcomePage");
}

}  // namespace plx::mervik
