#include "engine/state/mervik_state.h"

#include <exception>

#include "base/environment/os_version.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/state/actions/actions_factory_ex.h"
#include "engine/state/conditions/conditions_factory_ex.h"
#include "products/identity/this_product.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/security/tokens.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("state", "6D2B91E4", __LINE__);

bool UnderServiceAccount() {
  try {
    return systools::RunningUnderServiceAccount();
  } catch (const std::exception& e) {
    log::Error(kSite, std::string_view(e.what()));
    return false;
  }
}

// The company's folder below `root`, with `leaf` below it.
std::wstring CompanyFolder(const std::wstring& root, const std::wstring& leaf) {
  std::wstring folder = files::CombinePath(root, branding::GetThisProduct().company_name);
  files::JoinPath(folder, leaf);
  return folder;
}

}  // namespace

MervikState::MervikState() {
  mLanguage = 0x0400;
  native_platform = static_cast<int>(environment::os_version::get_native_platform());
  service_account = UnderServiceAccount();
  mSymbols.InitStandardSymbols();
  mConditionsFactory = std::make_shared<ConditionsFactoryEx>();
  mActionsFactory = std::make_shared<ActionsFactoryEx>();

  // The folders are named after the running product; a module without an identity has none of them.
  try {
    const std::wstring program_files = mSymbols.ExpandPath(L"%PRGFILES64%");
    InitPathSymbols(CompanyFolder(program_files, branding::GetThisShortProductName()), std::wstring(),
                    CompanyFolder(program_files, L"HXBrowser"));

    const std::wstring company_data = CompanyFolder(files::get_known_folder_path(FOLDERID_ProgramData), L"");
    mSymbols.SetSymbol(L"%RWCOMPANYPATH%", company_data, repository::kSymbolPath);
    mSymbols.SetSymbol(L"%RWPATH%", ProductDataFolder(), repository::kSymbolPath);
    const std::wstring browser_data = files::CombinePath(company_data, L"HXBrowser");
    mSymbols.SetSymbol(L"%HXBRWPATH%", browser_data, repository::kSymbolPath);
    mSymbols.SetSymbol(L"%HXBRWPATH_NS%", browser_data, repository::kSymbolText);
  } catch (const std::exception& e) {
    log::Error(kSite, std::string_view(e.what()));
  }
}

void MervikState::SetProgramSymbols(const std::wstring& program) {
  mSymbols.SetSymbol(L"%ROPATH%", program, repository::kSymbolPath);
  mSymbols.SetSymbol(L"%VPSPATH%", files::CombinePath(program, L"defs"), repository::kSymbolPath);
  const auto platform_folder = [&](int platform, const wchar_t* sub) {
    return platform == native_platform ? program : files::CombinePath(program, sub);
  };
  // ia64 and arm keep whatever the symbols held.
  if (native_platform == environment::x86 || native_platform == environment::x64 ||
      native_platform == environment::arm64) {
    mSymbols.SetSymbol(L"%ROPATH32%", platform_folder(environment::x86, L"x86"), repository::kSymbolPath);
    mSymbols.SetSymbol(L"%ROPATH64%", platform_folder(environment::x64, L"x64"), repository::kSymbolPath);
    mSymbols.SetSymbol(L"%ROPATHA64%", platform_folder(environment::arm64, L"arm64"), repository::kSymbolPath);
  }
}

void MervikState::InitPathSymbols(const std::wstring& program, const std::wstring& setup,
                                  const std::wstring& browser) {
  SetProgramSymbols(program);

  const std::wstring setup_folder = setup.empty() ? files::CombinePath(program, L"setup") : setup;
  mSymbols.SetSymbol(L"%SETUPPATH%", setup_folder, repository::kSymbolPath);
  mSymbols.SetSymbol(L"%CONFIGINIPATH%", IsSfxStart() ? container_folder : setup_folder, repository::kSymbolPath);

  std::wstring browser_folder = browser;
  if (browser_folder.empty()) {
    std::wstring parent = program;
    if (!parent.empty() && (parent.back() == L'\\' || parent.back() == L'/')) parent.pop_back();
    const std::size_t last = parent.find_last_of(L"\\/");
    parent.resize(last == std::wstring::npos ? 0 : last);
    browser_folder = files::CombinePath(parent, L"HXBrowser");
  }
  mSymbols.SetSymbol(L"%HXBROPATH%", browser_folder, repository::kSymbolPath);
  mSymbols.SetSymbol(L"%HXBROPATH_NS%", browser_folder, repository::kSymbolText);
}

bool IsBusinessEdition(int edition) { return edition == 14 || edition == 17 || edition == 18 || edition == 20; }

bool IsSfxStartMode(int start_mode) {
  switch (start_mode) {
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
      return true;
    default:
      return false;
  }
}

bool MervikState::IsSfxStart() const { return IsSfxStartMode(start_mode); }

bool MervikState::IsSilentSfxStart() const {
  return start_mode == 3 || start_mode == 9 || start_mode == 11 || start_mode == 15;
}

bool MervikState::HasGui() const {
  switch (start_mode) {
    case 1:
    case 3:
    case 7:
    case 9:
    case 11:
    case 13:
    case 15:
      return false;
    default:
      return true;
  }
}

bool MervikState::IsRebootNeeded() const {
  return reboot_needed || mRebootNeeded || (!transaction_reboot_dismissed && mTransaction.rebootNeeded);
}

}  // namespace plx::mervik
