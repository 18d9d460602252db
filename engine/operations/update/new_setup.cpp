// The hand-off to a new setup (MervikProcess::RunNewSetup): the new setup binaries of this platform are
// extracted from the setup part's packages into a folder of their own below the setup folder, "New_" and the
// setup version's eight hexadecimal digits, and committed there, so that the running binaries are never
// overwritten. The actions run later, with the rest of the operation's install actions.
#include <array>

#include "base/log/front_end.h"
#include "engine/operations/operation_helpers.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "script/actions/actions_factory.h"
#include "script/actions/extract_actions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr std::uint32_t kNoSetupVersion = 0xCCCCCCCC;
constexpr std::uint32_t kExtractOrder = 1000;
constexpr std::uint32_t kCommitOrder = 2000;

struct NewSetupFile {
  const wchar_t* name;
  const wchar_t* x86;
  const wchar_t* x64;
  const wchar_t* arm64;
};

constexpr std::array<NewSetupFile, 7> kNewSetupFiles = {{
    {L"mervik.exe", L"dolbrack_qis", L"dolbrack_x64_qis", L"dolbrack_arm64_qis"},
    {L"mervik.dll", L"mervik_qis", L"mervik_x64_qis", L"mervik_arm64_qis"},
    {L"HTMLayout.dll", L"setvane_qis", L"setvane_x64_qis", L"setvane_arm64_qis"},
    {L"plxOfferTool.exe", L"offertool_qis", L"offertool_x64_qis", L"offertool_arm64_qis"},
    {L"Ruvex.exe", L"ruvex_qis", L"ruvex_x64_qis", L"ruvex_arm64_qis"},
    {L"Dumvor.exe", L"dumvor_x86_qis", L"dumvor_x64_qis", L"dumvor_arm64_qis"},
    {L"haltrun.exe", L"haltrun_x86_qis", L"haltrun_x64_qis", L"haltrun_arm64_qis"},
}};

// The component code of `file` on the native platform; null on a platform without new-setup files.
const wchar_t* ComponentFor(const NewSetupFile& file, int platform) {
  switch (platform) {
    case 1: return file.x86;
    case 2: return file.x64;
    case 5: return file.arm64;
    default: return nullptr;
  }
}

}  // namespace

void MervikProcess::AddExtractFileAction(ActionCollection& install, const std::wstring& component,
                                         const std::wstring& file, const std::wstring& destination) {
  const std::shared_ptr<repository::IAction> action = repository::CreateAction(state_, L"extract-file");
  auto* extract = dynamic_cast<repository::ActionExtractFile*>(action.get());
  if (!extract) throw exceptions::error(-1, "The factory's 'extract-file' action extracts no file.");
  extract->mGroupName = component;
  extract->mSource = file;
  extract->mDestination = destination.empty() ? file : destination;
  extract->mOrder = kExtractOrder;
  AddAction(install, action);
}

bool MervikProcess::RunNewSetup(ActionCollection& install) {
  std::uint32_t version = kNoSetupVersion;
  if (pkg_engine_) {
    if (const PartInfo* setup = pkg_engine_->GetPart(L"setup")) {
      version = pkg_engine_->source == PkgEngine::ModeLatest ? setup->latest.version : setup->installed.version;
    }
  }
  state_.mSymbols.SetSymbol(L"%VER_SETUP_HEX%", FormatHex32(version), repository::kSymbolText);
  const std::wstring folder = state_.mSymbols.ExpandPath(L"New_%VER_SETUP_HEX%");
  // The action step defines the part versions' symbols again from the installed versions before the
  // actions run: the destinations carry this version's digits, the sources (the names the package and the
  // group list) keep the symbol.
  AcsSetProgressTexts(nullptr, nullptr, folder.c_str());

  // Collected apart and appended together: a setup folder with only some of its binaries would be started
  // as a broken setup.
  ActionCollection added;
  try {
    for (const NewSetupFile& file : kNewSetupFiles) {
      const wchar_t* component = ComponentFor(file, state_.native_platform);
      if (!component) continue;
      AddExtractFileAction(added, component, std::wstring(L"%SETUPPATH%\\New_%VER_SETUP_HEX%\\") + file.name,
                           L"%SETUPPATH%\\" + folder + L"\\" + file.name);
    }
    const std::shared_ptr<repository::IAction> commit = repository::CreateAction(state_, L"commit-extracted-files");
    repository::Generic(*commit).mOrder = kCommitOrder;
    AddAction(added, commit);
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, e, L"RunNewSetup: the actions of the new setup in '{}' cannot be made, none is added", folder);
    return false;
  }
  // A file that cannot be extracted (its group unknown to the loaded definitions, say) stops the action step
  // before the commit: the operation fails instead of reporting a new setup that is not there.
  for (const auto& [order, action] : added) repository::Generic(*action).mImportant = true;
  for (const auto& [order, action] : added) AddAction(install, action);
  return true;
}

std::int32_t MervikProcess::AcsSetProgressTexts(const wchar_t* first, const wchar_t* second, const wchar_t* third) {
  const wchar_t* given[3] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    if (given[i]) progress_texts_[i] = given[i];
  }
  return 0;
}

}  // namespace plx::mervik
