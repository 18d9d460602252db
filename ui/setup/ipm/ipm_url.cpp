// The in-product-messaging address: the keys in their fixed order, every appended value percent-encoded so
// that no source (a command-line sub-edition, a configured extra value, a registry text) can add or replace
// a query key.
#include "ui/setup/ipm/ipm_url.h"

#include <cstdint>
#include <string_view>

#include "base/encoding/url_encoding.h"
#include "base/environment/os_version.h"
#include "base/environment/platform_kind.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_notify.h"
#include "framework/strings/conversions.h"
#include "offers/local_storage.h"
#include "packages/formats/packed_version.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/ipm/ipm_keys.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

constexpr std::int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in 100-ns ticks since 1601

std::int64_t NowSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - kUnixEpochTicks) / 10'000'000;
}

std::wstring Encoded(std::wstring_view text) {
  return plx::strings::to_wide_utf8(plx::net::UrlEncode(plx::strings::to_narrow_utf8(text)));
}

// The query text: the first key without "&", each value percent-encoded.
class Query {
 public:
  void Text(std::wstring_view key, std::wstring_view value) {
    if (!text_.empty()) text_ += L'&';
    text_ += Encoded(key);
    text_ += L'=';
    text_ += Encoded(value);
  }
  void Number(std::wstring_view key, std::int64_t value) { Text(key, std::to_wstring(value)); }
  const std::wstring& text() const { return text_; }

 private:
  std::wstring text_;
};

const SetupWnd* MainWindow() {
  const SetupApp* app = SetupApp::Current();
  return app ? app->MainWindow() : nullptr;
}

// The page's resource name without its "res:" scheme.
std::wstring ScreenName(const SetupWnd* window) {
  std::string url = window ? window->CurrentPageUrl() : std::string();
  if (url.starts_with("res:")) url.erase(0, 4);
  return plx::strings::to_wide_utf8(url);
}

std::wstring PlatformName() {
  const std::string name = plx::environment::platform_to_string(plx::environment::os_version::get_native_platform());
  return std::wstring(name.begin(), name.end());
}

void AppendVersion(Query& query, std::uint32_t packed) {
  if (packed == plx::mervik::kUnknownPackedVersion) return;
  query.Number(L"p_vep", plx::mervik::PackedVersionMajor(packed));
  query.Number(L"p_ves", plx::mervik::PackedVersionMinor(packed));
  query.Number(L"p_vbd", plx::mervik::PackedVersionBuild(packed));
}

std::wstring BuildFrom(LocalStorage& storage, int action, int element) {
  plx::mervik::ISetupGuiNotify* const notify = storage.notify;
  const SetupWnd* const window = MainWindow();
  const LCID user_locale = GetUserDefaultLCID();
  const bool https = notify && notify->SgnIsIpmNotOverHttp(&storage, static_cast<std::uint32_t>(element));

  Query query;
  query.Number(L"action", action);
  query.Number(L"p_elm", element);
  query.Number(L"p_pro", plx::mervik::ProductTypeToProductCode(static_cast<std::uint32_t>(storage.edition)));
  if (!storage.sub_edition.empty()) query.Text(L"p_acp", storage.sub_edition);
  query.Text(L"p_osv", std::to_wstring(plx::environment::os_version::get_major_version()) + L"." +
                           std::to_wstring(plx::environment::os_version::get_minor_version()));
  query.Text(L"p_cpua", PlatformName());
  std::wstring locale_code = L"en-ww";
  GetLocaleCode(user_locale, locale_code);
  query.Text(L"p_lid", locale_code);
  if (!storage.repository_id.empty()) query.Text(L"repoid", storage.repository_id);
  query.Number(L"p_lan", user_locale);
  if (const auto age = ipm::ReadInstallAge(notify, NowSeconds())) {
    query.Text(L"p_time", age->time);
    if (age->days) query.Number(L"p_age", *age->days);
  }
  query.Text(L"p_lng", ipm::LanguageName(storage.language));
  AppendVersion(query, storage.install_type == 1 ? storage.latest_program_version : storage.installed_version);
  query.Text(L"p_hid", storage.fingerprint);
  query.Text(L"p_bld", storage.build_text);
  if (const auto flags = ipm::InstalledProductFlags(storage)) query.Text(L"p_adp", *flags);
  if (!storage.machine_id.empty()) query.Text(L"p_midex", storage.machine_id);
  if (const auto browser = ipm::BrowserOffer(storage)) {
    query.Number(L"p_chs", browser->state);
    query.Number(L"p_chr", browser->reoffer);
    query.Number(L"p_gccc", browser->reoffer);
  }
  query.Text(L"p_scr", ScreenName(window));
  if (std::string state; ReadBrowserState(state)) query.Text(L"p_dsp", plx::strings::to_wide_utf8(state));
  query.Number(L"p_sbi", ipm::SearchBarPresent(storage) ? 1 : 0);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  if (GlobalMemoryStatusEx(&memory)) query.Number(L"p_ram", static_cast<std::int64_t>(memory.ullTotalPhys >> 20));
  for (const auto& [key, value] : storage.extra_ipm_params) query.Text(key, value);
  const bool small = window && window->LowResolution();
  query.Number(L"p_wndwidth", small ? 750 : 1010);
  query.Number(L"p_wndheight", small ? 550 : 674);
  std::int32_t screen_reader = 0;
  if (notify) notify->SgnIsScreenReaderActive(&screen_reader);
  query.Number(L"p_srid", screen_reader);
  if (notify && notify->SgnIsGroupSelected(L"program", L"qis_cmp_pwdman", false)) {
    const ipm::PasswordManagerKeys keys = ipm::ReadPasswordManagerKeys(*notify);
    query.Number(L"p_pmpiv", keys.in_vault);
    query.Number(L"p_pmvs", keys.state_flag);
  }
  query.Number(L"p_pav", notify && notify->SgnIsGroupSelected(L"program", L"qis_gen_passivemode", false) ? 1 : 0);

  return std::wstring(https ? L"https" : L"http") + L"://" + storage.ipm_server + query.text();
}

}  // namespace

std::wstring BuildIpmUrl(int action, int element) {
  if (LocalStorage* storage = plx::mervik::SharedSetupData()) return BuildFrom(*storage, action, element);
  LocalStorage defaults;  // outside a run: the built-in server and no engine
  return BuildFrom(defaults, action, element);
}
