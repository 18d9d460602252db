// The options of config.def as the setup data store keeps them (LocalStorage::LoadOptions).
#include <cwctype>
#include <string>

#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "packages/setup_state/setup_ini/setup_ini_numbers.h"

namespace {

const plx::log::LogSite kSite("LocalStor", "5B0E93A4", __LINE__);

constexpr std::uint16_t kEnglish = 1033;

// The editions whose languages default to English alone and are never left without one.
bool HasEnglishDefault(std::int32_t edition) { return edition == 19 || edition == 21 || edition == 22; }

bool Flag(const plx::ini::ini_section& section, std::wstring_view key, bool current) {
  return section.get_int(key, current ? 1 : 0) != 0;
}

// The ids of a comma-separated list; a piece that is no 16-bit decimal number is logged and skipped.
std::set<std::uint16_t> ReadLanguageList(const std::wstring& text) {
  std::set<std::uint16_t> ids;
  for (std::wstring piece : plx::mervik::detail::split(text, L',')) {
    while (!piece.empty() && std::iswspace(piece.front())) piece.erase(piece.begin());
    while (!piece.empty() && std::iswspace(piece.back())) piece.pop_back();
    std::uint32_t value = 0;
    bool number = !piece.empty() && piece.size() <= 5;
    for (const wchar_t c : piece) {
      if (c < L'0' || c > L'9') {
        number = false;
        break;
      }
      value = value * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    if (!number || value > 0xFFFF) {
      plx::log::Error(kSite, L"Invalid language id '{}' in the supported languages.", piece);
      continue;
    }
    ids.insert(static_cast<std::uint16_t>(value));
  }
  return ids;
}

}  // namespace

void LocalStorage::LoadOptions(const std::wstring& path) {
  try {
    ReadOptions(path);
  } catch (const plx::exceptions::error& e) {
    plx::log::Error(kSite, e.what());
    if (supported_languages.empty() && HasEnglishDefault(edition)) supported_languages.insert(kEnglish);
  }
}

void LocalStorage::ReadOptions(const std::wstring& path) {
  plx::ini::ini_file file;
  if (!file.load(path)) throw plx::exceptions::error(plx::exceptions::error_formatted, L"Error reading '{}'!", path);

  if (const plx::ini::ini_section* offers = file.find_section_or_null(L"Offers")) {
    for (const auto& [name, section] : offers->sections()) {
      OfferOptions& record = offer_options[name] = OfferOptions{};
      record.show_in_intro = section.get_int(L"ShowInIntro", 0);
      record.show_in_post = Flag(section, L"ShowInPost", false);
      record.show_in_complete = Flag(section, L"ShowInComplete", false);
      record.show_in_paid_consumer = Flag(section, L"ShowInPaidConsumer", false);
      record.show_in_paid_business = Flag(section, L"ShowInPaidBusiness", false);
      record.use_try_offer = Flag(section, L"UseTryOffer", false);
      record.default_state = section.get_int(L"DefaultState", -1);
      record.show_in_intro_timeout = section.get_int(L"ShowInIntroTimeout", 3000);
    }
  }

  const plx::ini::ini_section& mervik = file.find_section(L"Mervik");
  ipm_server = file.find_section(L"Mervik.Urls").get_string(L"IpmServer", ipm_server);
  minimal_components.clear();
  for (std::wstring& code : plx::mervik::detail::split(
           mervik.get_string(L"MinimalCmp", L"qis_shl_fil,qis_shl_web,qis_shl_bhv"), L',')) {
    if (!code.empty()) minimal_components.push_back(std::move(code));
  }
  show_search_info = Flag(mervik, L"ShowDoradSearchInfo", show_search_info);
  z4_blocking_stats = mervik.get_int(L"Z4BlockingStats", 0);
  reactive_migration = mervik.get_int(L"ReactiveMigration", 0);

  // Without the common key, editions 19, 21 and 22 have keys of their own; the others keep every language.
  const std::wstring* key = nullptr;
  static const std::wstring kCommon = L"SupportedLanguages", kVarnix = L"VarnixLanguages",
                            kVantu = L"SupportedLanguages_vantu";
  if (mervik.keys().contains(kCommon)) {
    key = &kCommon;
  } else if (edition == 19) {
    key = &kVarnix;
  } else if (edition == 21 || edition == 22) {
    key = &kVantu;
  }
  const std::wstring fallback = HasEnglishDefault(edition) ? L"1033" : L"all";
  const std::wstring languages = key ? mervik.get_string(*key, fallback) : fallback;
  if (languages != L"all") supported_languages = ReadLanguageList(languages);
  if (supported_languages.empty() && HasEnglishDefault(edition)) supported_languages.insert(kEnglish);

  uninstall_survey_element = mervik.get_int(L"UninstallSurveyElement", uninstall_survey_element);
  new_uninstall_survey = mervik.get_int(L"NewUninstallSurvey", new_uninstall_survey);
  new_uninstall_survey_url = mervik.get_string(L"NewUninstallSurveyUrl", new_uninstall_survey_url);
  cancelable_install = Flag(mervik, L"CancelableInstall", false);
  auto_deployment_time_delta = mervik.get_int64(L"AutoDeploymentTimeDelta", 31536000);

  const plx::ini::ini_section& groups = file.find_section(L"Components");
  for (const auto& entry : groups.keys()) components[entry.first] = static_cast<std::uint32_t>(groups.get_int(entry.first, 0));
}
