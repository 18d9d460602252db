// The hand-off of a self-extracting installation to the next-generation installer (see
// MervikProcess::LumicGate): the fallback link, the decision to switch, the download and check of the
// installer and its queuing with the options of the installer stub that started the engine.
#include <memory>
#include <string>

#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/root/queries/process_queries.h"
#include "base/signing/file_signature.h"
#include "engine/process/mervik_process.h"
#include "engine/process/preparation/prepare_gates.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/streams/file_out_stream.h"
#include "net/transport/curl.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "system/shell/launch_queue.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "5E8D21C4", __LINE__);

// Key sets 0 to 2: the signers of the next-generation installers.
constexpr std::uint32_t kLumicInstallerKinds = 7;

// The built-in download locations of the online installers, per brand.
constexpr wchar_t kPrimaryDownloadFolder[] = L"https://bits.dorad.test/lumic/";
constexpr wchar_t kSisterDownloadFolder[] = L"https://bits.xal.test/lumic/";
constexpr wchar_t kPrimaryInstallationFiles[] = L"https://www.dorad.test/download-installation-files";
constexpr wchar_t kSisterInstallationFiles[] = L"https://www.xal.test/download-installation-files";

const wchar_t* OnlineInstallerName(std::int32_t edition) {
  switch (edition) {
    case 1: return L"dorad_free_antivirus_online_setup.exe";
    case 12: return L"dorad_premium_security_online_setup.exe";
    case 19: return L"dorad_ultimate_online_setup.exe";
    case 21: return L"dorad_one_online_setup.exe";
    case 22: return L"dorad_one_essential_online_setup.exe";
    case 15: return L"xal_free_antivirus_online_setup.exe";
    case 16: return L"xal_internet_security_online_setup.exe";
    default: return nullptr;
  }
}

std::wstring ConfigDef(const MervikState& state) { return state.container_folder + L"\\config.def"; }

// The command line of `process_id`; raises plx::exceptions::error when it cannot be read.
std::wstring CommandLineOf(DWORD process_id) {
  wchar_t* text = nullptr;
  const DWORD code = root::GetProcessCommandLine(process_id, &text);
  if (code != 0 || !text) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(code),
                            "dep_procGetCommandLine has failed for process id {} with code {}", process_id, code);
  }
  std::wstring line = text;
  root::FreeProcessCommandLine(text);
  return line;
}

DWORD ParentOf(DWORD process_id) {
  DWORD parent = 0;
  if (const DWORD code = root::GetParentProcessId(process_id, &parent); code != 0) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(code),
                            "dep_procGetCommandLine has failed for process id {} with code {}", process_id, code);
  }
  return parent;
}

}  // namespace

std::wstring BuiltInLumicLink(std::int32_t edition, const std::wstring& update_channel) {
  const bool release = update_channel == L"ixbs" || update_channel == L"xal" || update_channel == L"ixus9x";
  const std::wstring folder_part = release ? L"release" : L"beta";
  const bool primary = branding::IsPrimaryBrandProduct(edition);
  const bool primary_installer = primary && (edition == 1 || edition == 12 || edition == 19 || edition == 21 ||
                                             edition == 22);
  const bool sister_installer = !primary && (edition == 15 || edition == 16);
  if (primary_installer || sister_installer) {
    return std::wstring(primary ? kPrimaryDownloadFolder : kSisterDownloadFolder) + folder_part + L"/" +
           OnlineInstallerName(edition);
  }
  return primary ? kPrimaryInstallationFiles : kSisterInstallationFiles;
}

std::wstring MervikProcess::LumicFallbackLink() {
  std::wstring link = ini::read_string(ConfigDef(state_), L"Mervik", L"LumicFallbackLink", L"");
  if (link.empty()) {
    link = BuiltInLumicLink(GetEffectiveEdition(), local_storage_ ? local_storage_->update_channel : std::wstring());
  }
  return link;
}

bool MervikProcess::HandOffToLumicInstaller(const std::wstring& link) {
  const std::wstring config = ConfigDef(state_);
  if (state_.lumic_enabled && ini::read_int(config, L"Mervik", L"SwitchToLumicInstaller", 0) >= 1) {
    log::Notice(kSite, L"Lumic AV is installed and SwitchToLumicInstaller value exists -> downloading the lumic build "
                       L"from '{}'",
                link);
  } else if (ini::read_int(config, L"Mervik", L"SwitchToLumicInstallerOnInstall", 0) >= 1) {
    log::Notice(kSite, L"SwitchToLumicInstallerOnInstall value exists -> downloading the lumic build from '{}'", link);
  } else {
    return false;
  }
  const std::wstring installer = DownloadLatestInstaller(link);
  if (installer.empty()) return false;

  std::wstring options;
  try {
    // The stub that started the engine, or the stub in front of an online installer's own stub.
    DWORD stub = ParentOf(GetCurrentProcessId());
    if (state_.command_line.HasOption(L"online_installer")) stub = ParentOf(stub);
    CommandLine stub_line;
    stub_line.Parse(CommandLineOf(stub), true);
    const std::wstring reason = ini::read_string(config, L"Mervik", L"SwitchToLumicInstallerIiReason", L"");
    if (!reason.empty()) stub_line.GetOrAdd(L"ii_reason") = reason;
    options = stub_line.ToString(false);
  } catch (const exceptions::error& e) {
    log::Error(kSite, "{}", e.what());
  }
  log::Notice(kSite, L"Starting Lumic installer '{}' with options '{}'", installer, options);
  // Checked again right before the start: the file lies in a folder others may write to until then.
  launch_queue_->Add(installer, options, true, System::LaunchMode::Plain, kLumicInstallerKinds);
  SgnGuiShown();
  return true;
}

std::wstring MervikProcess::DownloadLatestInstaller(const std::wstring& link) {
  const std::size_t slash = link.find_last_of(L"/\\");
  const std::wstring target =
      files::combine_path(state_.container_folder, slash == std::wstring::npos ? link : link.substr(slash + 1));
  if (!http_downloader_) http_downloader_ = downloader::Curl::Create();
  if (!http_downloader_) {
    log::Error(kSite, "Setup was unable to create the downloader!");
    files::delete_file(target, 1);
    return {};
  }
  downloader::HttpBase::Result result;
  bool opened = false;
  {
    auto file = std::make_shared<downloader::HttpBase::FileOutStream>();
    opened = file->Open(target, true);
    if (opened) {
      result = http_downloader_->Get(link, {}, {}, [](std::uint32_t, std::uint32_t) {}, file);
    } else {
      const DWORD code = GetLastError();
      log::Error(kSite, L"Unable to create file '{}', code {}!", target, code);
    }
  }  // closed, so that the check can open it
  bool valid = false;
  if (opened && result.ok) {
    // The launch queue checks the file again right before it starts it.
    valid = root::VerifyFileSignature(target, kLumicInstallerKinds);
    if (!valid) log::Error(kSite, L"Installer '{}' has invalid lumic DSA!", target);
  } else if (opened) {
    log::Error(kSite,
               L"Setup was unable to download the latest AV installer '{}'. Please try it again later (code {}, "
               L"status {})",
               link, result.error, result.status);
  }
  if (valid) return target;
  files::delete_file(target, 1);
  return {};
}

}  // namespace plx::mervik
