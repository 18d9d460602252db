// The small custom actions: the policy value, the machine fingerprint, the sandbox folder, the sister brand's
// Exchange agents and the filtering-platform objects.
#include "engine/exports/custom_actions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/exports/maker_registrations.h"
#include "engine/exports/partner_kit.h"
#include "framework/strings/hex.h"
#include "packages/setup_state/installed_folders.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "script/filtering/fw_helper.h"
#include "services/connector/dorad_connector.h"
#include "settings/error_texts/error_texts.h"
#include "system/files/logical_drives.h"
#include "system/hardware/midex.h"
#include "system/processes/launch/process_launcher.h"
#include "system/registry/registry_functions.h"
#include "system/registry/registry_logging.h"

namespace plx::mervik::exports {

namespace {

log::LogSite Site(int line) { return log::LogSite("acsexp", "6E21C94B", line); }

constexpr DWORD kSandboxFolderCode = 0x82AC8020;
constexpr DWORD kSandboxCleanupCode = 0x82AC8024;
constexpr DWORD kSandboxFolderBytes = 2050;

// The sandbox device of this brand; empty for a brand without a sandbox driver.
std::wstring SandboxDevice() {
  switch (branding::GetThisBrand()) {
    case branding::Brand::dorad: return L"\\\\.\\plxZud";
    case branding::Brand::xal: return L"\\\\.\\xalZud";
    default: return {};
  }
}

bool SandboxControl(const std::wstring& device, DWORD code, void* out, DWORD out_size, DWORD& returned) {
  const HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = DeviceIoControl(handle, code, nullptr, 0, out, out_size, &returned, nullptr);
  CloseHandle(handle);
  return ok != FALSE;
}

// The driver's folder name: UTF-16 text up to its terminator or the returned size.
std::wstring FolderFromAnswer(const std::vector<std::uint8_t>& answer, DWORD returned) {
  std::size_t units = std::min<std::size_t>(returned, answer.size()) / 2;
  for (std::size_t i = 0; i < units; ++i) {
    if (answer[2 * i] == 0 && answer[2 * i + 1] == 0) {
      units = i;
      break;
    }
  }
  std::wstring folder = platform::from_utf16le(answer.data(), units * 2);
  if (!folder.empty() && folder.front() == L'\\') folder.erase(0, 1);
  return folder;
}

}  // namespace

void WINAPI AcsUninstallAbsolute(HWND, HINSTANCE, LPSTR, int) {
  // The partner's agent service: only the key's existence counts.
  if (!registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Rpcnet", nullptr)) return;
  for (const wchar_t* application : kPartnerApplicationIds) CallPartnerKitUninstall(kPartnerVendorId, application);
}

void WINAPI AcsCleanupZud(HWND, HINSTANCE, LPSTR, int) {
  std::wstring folder = L"dorad! sandbox";
  const std::wstring device = SandboxDevice();
  if (!device.empty()) {
    std::vector<std::uint8_t> answer(kSandboxFolderBytes, 0);
    DWORD returned = 0;
    if (SandboxControl(device, kSandboxFolderCode, answer.data(), kSandboxFolderBytes, returned)) {
      folder = FolderFromAnswer(answer, returned);
      DWORD ignored = 0;
      SandboxControl(device, kSandboxCleanupCode, nullptr, 0, ignored);
    }
  }
  if (folder.empty()) return;
  for (const auto& [root, type] : systools::GetLogicalDrivesWithType()) {
    if (type != DRIVE_FIXED && type != DRIVE_RAMDISK) continue;
    std::wstring path = root + folder;
    if (path.size() >= MAX_PATH) path.resize(MAX_PATH - 1);  // what a buffer of MAX_PATH characters holds
    files::delete_on_reboot(path, true);
  }
}

void WINAPI AcsFixSasValue(HWND, HINSTANCE, LPSTR, int) {
  const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const wchar_t* name = L"SoftwareSASGeneration";
  DWORD value = 0;
  if (!registry::get_dword(HKEY_LOCAL_MACHINE, key, name, value)) {
    const DWORD error = GetLastError();
    log::Warning(Site(__LINE__), L"AcsFixSasValue: Reading value returned {}",
                 FormatErrorCode(static_cast<std::int32_t>(error)));
    if (error != ERROR_FILE_NOT_FOUND) return;
    value = 0;
  }
  value |= 1;
  if (registry::set_raw(HKEY_LOCAL_MACHINE, key, name, &value, sizeof(value), REG_DWORD)) {
    log::Info(Site(__LINE__), L"AcsFixSasValue: Value {} sucessfully written", value);
  } else {
    log::Warning(Site(__LINE__), L"AcsFixSasValue: Writing value returned {}",
                 FormatErrorCode(static_cast<std::int32_t>(GetLastError())));
  }
}

void WINAPI AcsSaveHardwareId(HWND, HINSTANCE, LPSTR, int) {
  std::wstring setup_folder;
  if (!FindInstalledProductFolders(nullptr, nullptr, &setup_folder, nullptr, nullptr, nullptr)) return;
  std::array<std::uint8_t, 16> mid{};
  std::array<std::uint8_t, 32> midex{};
  if (utils::ComputeMidex(1, mid.data(), midex.data(), nullptr) != ERROR_SUCCESS) return;
  const std::wstring stats = files::combine_path(setup_folder, L"Stats.ini");
  const std::wstring mid_text = strings::BytesToHexW(mid.data(), mid.size(), false, L"");
  const std::wstring midex_text = strings::BytesToHexW(midex.data(), midex.size(), false, L"");
  SetLastError(WritePrivateProfileStringW(L"Common", L"Mid", mid_text.c_str(), stats.c_str()) ? 0 : GetLastError());
  SetLastError(WritePrivateProfileStringW(L"Common", L"Midex", midex_text.c_str(), stats.c_str()) ? 0 : GetLastError());
}

void WINAPI AcsRunKivUiPlugin32(HWND, HINSTANCE, LPSTR, int) {}

void WINAPI AcsStartShields(HWND, HINSTANCE, LPSTR, int) {
  std::wstring program_folder, data_folder;
  if (!FindInstalledProductFolders(&program_folder, &data_folder, nullptr, nullptr, nullptr, nullptr)) return;
  services::DoradConnector* connector = services::DoradConnector::Create(program_folder, data_folder, 3);
  if (!connector) return;
  if (const services::DoradConnector::StartShieldsEntry start = connector->GetStartShieldsEntry()) start();
  connector->Release();
}

void WINAPI AcsCleanXal2013EsePlugins(HWND, HINSTANCE, LPSTR, int) {
  const wchar_t* key = L"SOFTWARE\\Xal\\Xal2013";
  std::wstring product_type, folder;
  GetValueImpl(HKEY_LOCAL_MACHINE, key, L"ProdType", product_type, KEY_WOW64_32KEY);
  GetValueImpl(HKEY_LOCAL_MACHINE, key, L"XalDir", folder, KEY_WOW64_32KEY);
  if (folder.empty() || product_type != L"SBESE") return;
  log::Info(Site(__LINE__), "Xal 2013 ESE edition detected");
  std::wstring tool = files::combine_path(folder, L"Exchange\\xalplga.exe");
  if (!files::file_exists(tool)) {
    log::Info(Site(__LINE__), "Xal 2013 ESE plugins uninstallation file (xalplga.exe) not exists.");
    tool = files::combine_path(folder, L"Exchange\\xalplgx.exe");
    if (!files::file_exists(tool)) {
      log::Info(Site(__LINE__), "Xal 2013 ESE plugins uninstallation file (xalplgx.exe) not exists.");
      return;
    }
  }
  for (const wchar_t* arguments : {L" -unregister:SMTP_TA_ASPM -norestart", L" -unregister:SMTP_TA_AV -norestart",
                                   L" -unregister:ROUTING_TA_AV"}) {
    const std::wstring command = L"\"" + tool + L"\"" + arguments;
    const DWORD result = systools::RunProcessAndWait(command, false, 120000);
    if (result != 0) {
      log::Error(Site(__LINE__), L"Command '{}' failed with errorCode: {}", command, result);
    } else {
      log::Info(Site(__LINE__), L"Command '{}' ends with: {}", command, result);
    }
  }
}

void WINAPI AcsRemoveWfpFilters(HWND, HINSTANCE, LPSTR, int) {
  log::Info(Site(__LINE__), "Removing WFP filters...");
  const std::uint32_t result = repository::FwHelper::RemoveProductWfpObjects();
  if (result == 0) {
    log::Info(Site(__LINE__), "WFP filters has been successfully removed.");
  } else {
    log::Error(Site(__LINE__), L"WFP filters removal has failed! Error code: {}",
               FormatErrorCode(static_cast<std::int32_t>(result)));
  }
}

}  // namespace plx::mervik::exports
