// The address's keys that the engine answers: the install time from the settings and the password manager's
// state from the installed product's user interface.
#include <charconv>
#include <string>

#include <json/json.h>

#include "engine/gui/setup_gui_notify.h"
#include "framework/strings/conversions.h"
#include "settings/product_paths/product_paths.h"
#include "system/registry/registry_functions.h"
#include "ui/setup/ipm/ipm_keys.h"

namespace ipm {

namespace {

constexpr std::uint32_t kInstallTimeLength = 30;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int32_t kStateVaultInUse = 4;
constexpr std::int32_t kStateUnknown = 1;

// The whole text as a decimal 64-bit number.
std::optional<std::int64_t> ParseWhole(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) {
    if (c < L'-' || c > L'9') return std::nullopt;  // only a sign or digits can be part of the number
    narrow += static_cast<char>(c);
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  if (error != std::errc() || end != narrow.data() + narrow.size()) return std::nullopt;
  return value;
}

std::int32_t ProductState(plx::mervik::ISetupGuiNotify& notify) {
  Json::Value response;
  Json::Value error;
  if (!notify.SgnErUiRequest("app.vaz.GetVAZState", Json::Value(true), response, error) || !response.isObject())
    return kStateUnknown;
  const Json::Value& state = response["state"];
  return state.isInt() ? state.asInt() : kStateUnknown;  // a whole number within 32 bits
}

}  // namespace

std::optional<InstallAge> ReadInstallAge(plx::mervik::ISetupGuiNotify* notify, std::int64_t now) {
  wchar_t buffer[kInstallTimeLength + 1] = {};  // one more: the text stays terminated when the read fills it
  if (notify && notify->SgnGetString(nullptr, L"pxcfg://settings/Common/InstallTime", buffer, kInstallTimeLength) != 0)
    return std::nullopt;
  std::wstring text = buffer;
  if (text.empty()) text = std::to_wstring(now);
  const std::optional<std::int64_t> installed = ParseWhole(text);
  if (!installed || *installed == 0) return std::nullopt;
  InstallAge age{text, std::nullopt};
  if (now >= *installed) {
    // The service counts on the low 32 bits of both times.
    age.days = (static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(*installed)) / kSecondsPerDay;
  }
  return age;
}

PasswordManagerKeys ReadPasswordManagerKeys(plx::mervik::ISetupGuiNotify& notify) {
  PasswordManagerKeys keys;
  DWORD in_vault = 0;
  if (plx::registry::get_dword(HKEY_CURRENT_USER, ProductRegistrySubkey().c_str(), L"VAZPwdsInVaultFlag", in_vault))
    keys.in_vault = in_vault;
  keys.state_flag = ProductState(notify) < kStateVaultInUse ? 0 : 1;
  return keys;
}

}  // namespace ipm
