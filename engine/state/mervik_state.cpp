#include "engine/state/mervik_state.h"

#include <climits>
#include <cwchar>
#include <exception>

#include "base/environment/os_version.h"
#include "base/log/front_end.h"
#include "engine/state/actions_factory_ex.h"
#include "engine/state/conditions_factory_ex.h"
#include "packages/file_loader.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("state", "6D2B91E4", __LINE__);

const std::wstring* Option(const CommandLine& line, const wchar_t* name) {
  return line.FindOption(name, std::wcslen(name));
}

// The leading decimal digits of a value; 0 when there are none.
int DecimalValue(const std::wstring& text) {
  const long value = std::wcstol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The stub keeps the container open and hands it over: on native x86 as an inheritable handle, elsewhere as
// a named mapping of the file.
std::shared_ptr<PkgReader::SfxReader> OpenStubContainer(const std::wstring& context) {
  std::shared_ptr<PkgReader::FileLoader> loader;
  if (environment::os_version::is_native_x86()) {
    loader = std::make_shared<PkgReader::FileLoader>();
  } else {
    loader = std::make_shared<PkgReader::FileMapping>();
  }
  loader->LoadFromContext(context);
  auto reader = std::make_shared<PkgReader::SfxReader>(loader->reader(), loader);
  reader->Open();
  return reader;
}

}  // namespace

MervikState::MervikState() {
  mLanguage = 0x0400;
  mSymbols.InitStandardSymbols();
  mConditionsFactory = std::make_shared<ConditionsFactoryEx>();
  mActionsFactory = std::make_shared<ActionsFactoryEx>();
}

bool MervikState::IsRebootNeeded() const {
  return reboot_needed || mRebootNeeded || (!transaction_reboot_dismissed && mTransaction.rebootNeeded);
}

bool MervikState::IsOnlineInstaller() const {
  switch (start_mode) {
    case 10:
    case 11:
      return true;
    case 2:
    case 3:
    case 8:
    case 9:
    case 14:
    case 15:
      return Option(command_line, L"online_installer") != nullptr;
    default:
      return false;
  }
}

void MervikState::ParseCommandLine(const std::wstring& text) {
  command_line.Parse(text, true);

  if (const std::wstring* prod = Option(command_line, L"prod"); prod && !prod->empty()) product_id = *prod;
  if (const std::wstring* value = Option(command_line, L"edition")) {
    edition = DecimalValue(*value);
    if (edition == 2 || edition == 3) edition = 12;
  }
  if (Option(command_line, L"sfx")) {
    if (const std::wstring* value = Option(command_line, L"version_switch")) version_switch = *value;
  }
  if (const std::wstring* value = Option(command_line, L"sub_edition")) sub_edition = *value;
  no_diffs = Option(command_line, L"nodiffs") != nullptr;

  if (const std::wstring* context = Option(command_line, L"stub_context")) {
    try {
      sfx_reader = OpenStubContainer(*context);
    } catch (const std::exception& e) {
      log::Error(kSite, std::string_view(e.what()));
      sfx_reader.reset();
    }
  }
}

}  // namespace plx::mervik
