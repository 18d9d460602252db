// The submission identity (see submission_identity.h).
#include "services/submission/submission_identity.h"

#include <exception>
#include <memory>
#include <optional>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "system/hardware/midex.h"

namespace plx::services::submission {

namespace {

const log::LogSite kSite("sb", "8C04D2A1", __LINE__);

constexpr std::size_t kSettingUnits = 261;

std::shared_ptr<settings::ISettingsModule> SettingsOrNone() {
  try {
    return settings::AcquireSettingsModule();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The text of `path`, or nothing after the warning that names the path and the code.
std::optional<std::wstring> ReadText(settings::ISettings& module, const wchar_t* path) {
  wchar_t buffer[kSettingUnits] = {};
  const std::int32_t code = module.GetPropertyOrDefaultStringToBuffer(path, buffer, kSettingUnits);
  if (code != 0) {
    log::Warning(kSite, L"Couldn't get setting '{}', failed with error code {}", path, code);
    return std::nullopt;
  }
  buffer[kSettingUnits - 1] = L'\0';
  return std::wstring(buffer);
}

}  // namespace

SubmissionIdentity BuildSubmissionIdentity(const std::string& installation_id) {
  SubmissionIdentity identity;
  mervik::InstallationIdentity installation;
  bool loaded = false;
  try {
    loaded = installation.Load();
  } catch (const std::exception&) {
    loaded = false;
  }
  if (!loaded) log::Warning(kSite, "Couldn't get installation info.");

  if (!installation_id.empty()) {
    identity.installationId = installation_id;
  } else if (loaded) {
    identity.installationId = strings::to_narrow_utf8(installation.installation_guid);
  }
  if (loaded && installation.edition > 0) identity.edition = static_cast<std::uint32_t>(installation.edition);

  const DWORD fingerprint = utils::ComputeMidex(1, nullptr, identity.machineFingerprint.data(), nullptr);
  if (fingerprint != 0) log::Error(kSite, "GetHardwareId failed, code: {}", fingerprint);

  if (const std::shared_ptr<settings::ISettingsModule> module = SettingsOrNone()) {
    if (const auto account = ReadText(*module, L"pxcfg://settings/Common/AccountUID")) {
      identity.accountUid = strings::to_narrow_utf8(*account);
    }
    const std::optional<std::wstring> version_type = ReadText(*module, L"pxdef://config/Common/VersionType");
    if (version_type == L"Beta") {
      identity.appType = 1;
    } else if (version_type == L"Internal") {
      identity.appType = 2;
    }
    log::Info(kSite, L"Setting appType to {} ('{}' was found in config.def)", identity.appType,
              version_type.value_or(L""));
  }

  try {
    std::uint32_t running = 0;
    if (mervik::GetProgramVersions(nullptr, &running)) {
      identity.programVersion = running;
    } else {
      throw exceptions::error(-1);
    }
  } catch (const std::exception&) {
    log::Warning(kSite, "InitDoradIdentity was not able to get running program version");
    identity.programVersion = 0xFFFFFFFF;
  }
  return identity;
}

}  // namespace plx::services::submission
