// The sources of the in-product-messaging address's keys that need more than a field of the setup data: the
// language name, the install time read from the engine's settings, the offered products' states and the
// password-manager keys asked of the installed product's user interface. BuildIpmUrl joins them in order.
//
// Threading: GUI thread, as BuildIpmUrl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class LocalStorage;

namespace plx::mervik {
class ISetupGuiNotify;
}  // namespace plx::mervik

namespace ipm {

// The ISO 639 name of `language`; "en" when the machine cannot tell it, "tw" for 1028.
std::wstring LanguageName(std::uint16_t language);

// p_time and p_age: the install time's text and the whole days since it (only when it is not in the future).
struct InstallAge {
  std::wstring time;
  std::optional<std::uint32_t> days;
};
// Nothing when the settings read fails, the text is not wholly a number or the number is 0. Without an engine
// (null `notify`) and for an empty text the install time is `now`.
std::optional<InstallAge> ReadInstallAge(plx::mervik::ISetupGuiNotify* notify, std::int64_t now);

// p_adp: the installed products' four flags when the offers store and its remote-offer record exist.
std::optional<std::wstring> InstalledProductFlags(const LocalStorage& storage);
// p_chs and the re-offer code of p_chr and p_gccc, when the offers store exists.
struct BrowserOfferCodes {
  std::int32_t state = 0;
  std::int32_t reoffer = 0;
};
std::optional<BrowserOfferCodes> BrowserOffer(const LocalStorage& storage);
// p_sbi: the offers store's product 4 exists and is present.
bool SearchBarPresent(const LocalStorage& storage);

// p_pmpiv and p_pmvs, asked only when the password-manager group is selected.
struct PasswordManagerKeys {
  std::uint32_t in_vault = 0;
  std::int32_t state_flag = 0;  // 1 when the product's state is at least 4
};
PasswordManagerKeys ReadPasswordManagerKeys(plx::mervik::ISetupGuiNotify& notify);

}  // namespace ipm
