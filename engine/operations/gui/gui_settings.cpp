// The GUI's settings questions (MervikProcess::SgnGetString, SgnSetValue, SgnHasSettingsPassword,
// SgnCheckSettingsPassword, SgnIsIpmNotOverHttp, SgnIsConsentNeeded, SgnGetEdition, SgnGetLogger). They run on
// the GUI thread; the settings module serialises itself.
#include <algorithm>
#include <cwchar>
#include <string>

#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/operations/gui/settings_password.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "offers/local_storage.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

// The settings module's status for an unexpected failure.
constexpr int kUnexpected = -1;
constexpr int kRemovalToolWithGui = 14;
constexpr const wchar_t* kPasswordMask = L"pxcfg://settings/Common/PasswordMask";
constexpr const wchar_t* kPasswordHash = L"pxcfg://settings/Common/PasswordHash";

bool MaskSetsPassword() {
  const std::optional<std::int32_t> mask = ReadInt32Setting(kPasswordMask);
  return mask && (*mask & 1);
}

}  // namespace

void MervikProcess::SgnGetLogger(plx::log::ILogger** logger) {
  if (logger) *logger = log::GetLogModule().get();
}

int MervikProcess::SgnGetString(void*, const wchar_t* path, wchar_t* buffer, std::uint32_t length) {
  try {
    const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone();
    if (!module || !path) return kUnexpected;
    std::wstring text;
    const int status = module->GetPropertyOrDefaultString(path, &text);
    if (buffer && length > 0) {
      // Always terminated: a text of the buffer's length or more is cut to one character less.
      const std::size_t copied = std::min<std::size_t>(text.size(), length - 1);
      std::wmemcpy(buffer, text.data(), copied);
      std::wmemset(buffer + copied, L'\0', length - copied);
    }
    return status;
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, e, "SgnGetString has failed");
    return kUnexpected;
  }
}

int MervikProcess::SgnSetValue(void*, const wchar_t* path, const wchar_t* value) {
  try {
    const std::shared_ptr<settings::ISettingsModule> module = AcquireSettingsModuleOrNone();
    if (!module || !path) return kUnexpected;
    return value ? module->SetPropertyString(path, value) : module->DeleteProperty(path);
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, e, "SgnSetValue has failed");
    return kUnexpected;
  }
}

bool MervikProcess::SgnIsConsentNeeded() {
  if (!local_storage_ || !local_storage_->consent) return true;
  return !state_.GetCommandLine().HasOption(L"no_consent");
}

bool MervikProcess::SgnHasSettingsPassword() {
  if (GetSystemMetrics(SM_CLEANBOOT) >= 1 && state_.start_mode == kRemovalToolWithGui) return false;
  if (MaskSetsPassword()) return true;
  return ResponseFileSetsPassword(ReadResponseFile(state_.mSymbols.ExpandPath(L"%RWPATH%", L"plxResp.dat")));
}

bool MervikProcess::SgnCheckSettingsPassword(void*, const wchar_t* password) {
  PasswordCheckData data;
  data.stored_hash = ReadStringSetting(kPasswordHash);
  data.mask_set = MaskSetsPassword();
  data.response = ReadResponseFile(state_.mSymbols.ExpandPath(L"%RWPATH%", L"plxResp.dat"));
  return IsSettingsPasswordAccepted(data, password ? password : L"");
}

bool MervikProcess::SgnIsIpmNotOverHttp(LocalStorage* storage, std::uint32_t message_id) {
  if (!storage) return true;
  std::wstring list = ini::read_string(storage->GetSetupFolder() + L"\\config.def", L"Common", L"IpmProtocolHttp", L"");
  if (list.size() > 1024) list.resize(1024);
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(L',', start), list.size());
    const std::wstring item = list.substr(start, comma - start);
    if (!item.empty() && std::wcstoll(item.c_str(), nullptr, 10) == static_cast<long long>(message_id)) return false;
    start = comma + 1;
  }
  return true;
}

std::int32_t MervikProcess::SgnGetEdition(void*) { return GetInstalledEdition(); }

}  // namespace plx::mervik
