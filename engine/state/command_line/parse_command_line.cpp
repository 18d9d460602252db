// The engine's command line turned into the run state: start mode, operation, user-interface mode,
// edition, language, the container folder of a self-extracting start with its custom files, and the values
// the run only carries along.
#include <cerrno>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <optional>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "base/random/random.h"
#include "engine/state/mervik_state.h"
#include "products/identity/edition_names.h"
#include "packages/files/file_loader.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("state", "6D2B91E4", __LINE__);
constexpr std::uint8_t kCopyAttempts = 3;

const std::wstring* Option(const CommandLine& line, const wchar_t* name) {
  return line.FindOption(name, std::wcslen(name));
}

// The leading decimal digits of a value (after blanks and a sign); 0 when there are none.
int DecimalValue(const std::wstring& text) {
  const long long value = std::wcstoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The number of a numeric switch that reaches the setup state, when its value gives one in [low, high]: the
// leading decimal digits as ever, without clamping. Otherwise the run logs the value and keeps what it had,
// so that a mistyped switch can neither be stored nor make the stored state unusable.
std::optional<long long> CheckedNumber(const CommandLine& line, const wchar_t* name, long long low, long long high) {
  const std::wstring* value = Option(line, name);
  if (!value) return std::nullopt;
  wchar_t* end = nullptr;
  errno = 0;
  const long long number = std::wcstoll(value->c_str(), &end, 10);
  const bool digits = end != value->c_str();
  if (digits && errno != ERANGE && number >= low && number <= high) return number;
  log::Warning(kSite, L"The value '{}' of /{} is no {} from {} to {}: ignored", *value, std::wstring(name),
               digits ? L"number" : L"decimal number", low, high);
  return std::nullopt;
}

// The instop keywords in the order they are tried; the comparison is exact.
struct Operation {
  const wchar_t* keyword;
  int code;
};
constexpr Operation kOperations[] = {
    {L"update_setup", 8},
    {L"update_setup_and_vps", 19},
    {L"update_vps", 7},
    {L"update_vps_and_program", 10},
    {L"update_program", 10},
    {L"complete_update", 11},
    {L"change", 3},
    {L"repair_setup", 4},
    {L"repair", 5},
    {L"uninstall", 6},
    {L"check_for_updates", 13},
    {L"update_configdef", 21},
    {L"send_stats", 14},
    {L"update_setup_packages", 16},
    {L"update_setup_packages_and_vps", 20},
    {L"update_packages", 17},
    {L"finish_delayed_installation", 18},
    {L"is_version_forbidden", 22},
};

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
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

void MervikState::ParseCommandLine(const std::wstring& text) {
  command_line.Parse(text, true);
  bool silent = false;  // the silent flag of the parse

  if (const std::wstring* prod = Option(command_line, L"prod"); prod && !prod->empty()) product_id = *prod;
  if (const std::wstring* value = Option(command_line, L"instop")) {
    const Operation* found = nullptr;
    for (const Operation& candidate : kOperations) {
      if (*value == candidate.keyword) {
        found = &candidate;
        break;
      }
    }
    if (found) {
      operation = found->code;
    } else if (value->empty()) {
      log::Warning(kSite, "The option /instop names no operation; the run has none");
    } else {
      // Only the exact keyword counts: without this line a miscased one would fail the run unexplained.
      log::Warning(kSite, L"Unknown operation '{}' in /instop (operations match exactly, case included); the run "
                   L"has none", *value);
    }
  }
  if (const std::optional<long long> value = CheckedNumber(command_line, L"edition", 1, INT_MAX)) {
    const int requested = *value == 2 || *value == 3 ? 12 : static_cast<int>(*value);
    if (!branding::GetProductDisplayName(requested, false, 1033).empty()) {
      edition = requested;
    } else {
      log::Warning(kSite, "The edition {} of /edition is no known edition: ignored", requested);
    }
  }
  if (edition == 21 || edition == 22) progress_type = 1;
  if (const std::wstring* value = Option(command_line, L"progress_type")) {
    if (*value == L"toaster") progress_type = 2;
    if (*value == L"nag") progress_type = 3;
    if (*value == L"dialog") progress_type = 1;
  }

  const bool sfx = Option(command_line, L"sfx") != nullptr;
  if (const std::wstring* value = Option(command_line, L"silent")) {
    if (!sfx) {
      silent = true;
    } else {
      const std::wstring words = Lower(*value);
      bool start_type_set = true;
      if (Contains(words, L"shellicon")) {
        setup_start_type = 4;
      } else if (Contains(words, L"dialog") || Contains(words, L"progress") || Contains(words, L"toaster") ||
                 Contains(words, L"nag")) {
        setup_start_type = 3;
      } else {
        silent = true;
        start_type_set = false;
      }
      if (start_type_set) {
        if (Contains(words, L"progress") || Contains(words, L"toaster")) {
          progress_type = 2;
        } else if (Contains(words, L"dialog")) {
          progress_type = 1;
        } else if (Contains(words, L"nag")) {
          progress_type = 3;
        }
      }
      if (Contains(words, L"ws") || Contains(words, L"welcome") || Option(command_line, L"ws")) welcome = true;
    }
  }

  if (operation == 3) {
    if (const std::wstring* file = Option(command_line, L"cust_ini")) custom_settings.Load(*file);
  }
  if (Option(command_line, L"AdminUpgrade")) silent = true;

  // A service account never shows an interface: it picks the silent start modes.
  const auto quiet = [&] { return silent || service_account; };
  if (sfx) {
    container_folder = command_line.GetOrAdd(L"sfxstorage");
    const std::wstring custom_file = files::CombinePath(container_folder, L"CustomInstallation.ini");
    if (const std::wstring* source = Option(command_line, L"cust_ini")) {
      files::copy_file(*source, custom_file, true, kCopyAttempts);
    }
    if (files::file_exists(custom_file)) custom_settings.Load(custom_file);
    if (const std::wstring* source = Option(command_line, L"smbupd")) {
      files::copy_file(*source, files::CombinePath(container_folder, L"smbupd.def"), true, kCopyAttempts);
    }
    if (const auto found = custom_settings.options.find(L"silent");
        found != custom_settings.options.end() && DecimalValue(found->second) != 0) {
      silent = true;
    }
    if (const std::wstring* value = Option(command_line, L"version_switch")) {
      version_switch = *value;
    } else {
      for (const auto& [key, value] : custom_settings.properties) {
        if (Lower(key) == L"pxcfg://settings/common/versionswitch") {
          if (!value.empty()) version_switch = value;
          break;
        }
      }
    }
    if (const std::wstring* folder = Option(command_line, L"install_path")) SetProgramSymbols(*folder);
    const std::wstring& kind = *Option(command_line, L"sfx");
    if (kind == L"old") {
      start_mode = quiet() ? 9 : 8;
      operation = 2;
    } else if (kind == L"lite") {
      start_mode = quiet() ? 11 : 10;
      operation = 2;
    } else if (kind == L"lite_silent") {
      start_mode = 11;
      operation = 2;
    } else if (kind == L"clear") {
      start_mode = quiet() ? 15 : 14;
      operation = 6;
    } else {
      start_mode = quiet() ? 3 : 2;
      operation = 2;
    }
  } else if (const std::wstring* folder = Option(command_line, L"vps_upd")) {
    start_mode = quiet() ? 13 : 12;
    container_folder = *folder;
    operation = 7;
  } else if (Option(command_line, L"control_panel")) {
    start_mode = service_account ? 1 : 4;
  } else if (Option(command_line, L"change_groups")) {
    start_mode = service_account ? 1 : 5;
    operation = 3;
  } else if (Option(command_line, L"copy_sfx")) {
    start_mode = 7;
    operation = 1;
  } else if (Option(command_line, L"finish_delayed_installation")) {
    start_mode = 16;
    operation = 18;
  } else {
    start_mode = 1;
  }

  if (const std::wstring* value = Option(command_line, L"sub_edition")) sub_edition = *value;
  if (const std::wstring* value = Option(command_line, L"cookie")) cookie = *value;
  if (const std::wstring* value = Option(command_line, L"build_id")) build_id = *value;
  if (const std::wstring* value = Option(command_line, L"psh")) psh = *value;
  if (const std::wstring* value = Option(command_line, L"stored_settings")) stored_settings = *value;
  if (const std::optional<long long> value = CheckedNumber(command_line, L"session_id", 0, INT_MAX)) {
    session_id = static_cast<int>(*value);
  }
  if (const std::wstring* value = Option(command_line, L"wait")) wait_time = value->empty() ? -1 : DecimalValue(*value);
  for (const wchar_t* name : {L"language", L"langid"}) {
    if (const std::optional<long long> language = CheckedNumber(command_line, name, 1, 0xFFFF)) {
      mLanguage = static_cast<std::uint16_t>(*language);
    }
  }
  if (edition == 19) mLanguage = 1033;
  if (const std::wstring* file = Option(command_line, L"bconfig"); file && files::file_exists(*file)) {
    business_config_file = *file;
  }
  if (const std::wstring* file = Option(command_line, L"bpubkey"); file && files::file_exists(*file)) {
    business_public_key_file = *file;
  }
  if (const std::wstring* value = Option(command_line, L"ga_clientid")) {
    analytics_client_id = *value;
  } else {
    GUID guid{};
    analytics_client_id = FormatGuid(crypto::create_guid(guid));
  }

  if (silent) setup_start_type = 2;
  debug = Option(command_line, L"debug") != nullptr;
  if (const std::shared_ptr<log::ILogger> logger = log::GetLogModule()) logger->SetFileLevel(debug ? 0 : 2);
  managed = Option(command_line, L"managed") != nullptr && IsBusinessEdition(edition);
  no_diffs = Option(command_line, L"nodiffs") != nullptr;

  InitPathSymbols(mSymbols.ExpandPath(L"%ROPATH%"),
                  start_mode == 10 || start_mode == 11 ? container_folder : std::wstring(),
                  mSymbols.ExpandPath(L"%HXBROPATH%"));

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
