#include "packages/setup_state/identity/setup_languages.h"

#include "products/identity/this_product.h"

namespace plx::mervik {

namespace {

struct row {
  const wchar_t* component;
  std::uint16_t language_id;
  std::int32_t string_id;
};

constexpr row kAllLanguages[] = {
    {L"qis_dll_ben", 1093, 22006}, {L"qis_dll_cat", 1027, 22010}, {L"qis_dll_cro", 1050, 22016},
    {L"qis_dll_cze", 1029, 22018}, {L"qis_dll_dan", 1030, 22020}, {L"qis_dll_dut", 1043, 22022},
    {L"qis_dll_eng", 1033, 22024}, {L"qis_dll_egb", 2057, 22090}, {L"qis_dll_esp", 3082, 22026},
    {L"qis_dll_est", 1061, 22028}, {L"qis_dll_fin", 1035, 22030}, {L"qis_dll_fre", 1036, 22032},
    {L"qis_dll_ger", 1031, 22034}, {L"qis_dll_hun", 1038, 22042}, {L"qis_dll_ind", 1057, 22044},
    {L"qis_dll_ita", 1040, 22046}, {L"qis_dll_lat", 1062, 22052}, {L"qis_dll_lit", 1063, 22092},
    {L"qis_dll_mal", 1086, 22054}, {L"qis_dll_nor", 1044, 22056}, {L"qis_dll_pol", 1045, 22062},
    {L"qis_dll_por", 1046, 22064}, {L"qis_dll_ptg", 2070, 22066}, {L"qis_dll_rom", 1048, 22068},
    {L"qis_dll_srb", 2074, 22074}, {L"qis_dll_slo", 1060, 22072}, {L"qis_dll_svk", 1051, 22076},
    {L"qis_dll_swe", 1053, 22078}, {L"qis_dll_vie", 1066, 22088}, {L"qis_dll_ara", 1025, 22002},
    {L"qis_dll_bel", 1059, 22004}, {L"qis_dll_blg", 1026, 22008}, {L"qis_dll_chs", 2052, 22012},
    {L"qis_dll_cht", 1028, 22014}, {L"qis_dll_gre", 1032, 22036}, {L"qis_dll_heb", 1037, 22038},
    {L"qis_dll_hin", 1081, 22040}, {L"qis_dll_jap", 1041, 22048}, {L"qis_dll_kor", 1042, 22050},
    {L"qis_dll_per", 1065, 22060}, {L"qis_dll_rus", 1049, 22070}, {L"qis_dll_tha", 1054, 22080},
    {L"qis_dll_tur", 1055, 22082}, {L"qis_dll_ukr", 1058, 22084}, {L"qis_dll_urd", 1056, 22086},
};

constexpr row kXalLanguages[] = {
    {L"qis_dll_cze", 1029, 22018}, {L"qis_dll_dan", 1030, 22020}, {L"qis_dll_dut", 1043, 22022},
    {L"qis_dll_eng", 1033, 22024}, {L"qis_dll_egb", 2057, 22090}, {L"qis_dll_esp", 3082, 22026},
    {L"qis_dll_fin", 1035, 22030}, {L"qis_dll_fre", 1036, 22032}, {L"qis_dll_ger", 1031, 22034},
    {L"qis_dll_hun", 1038, 22042}, {L"qis_dll_ind", 1057, 22044}, {L"qis_dll_ita", 1040, 22046},
    {L"qis_dll_mal", 1086, 22054}, {L"qis_dll_nor", 1044, 22056}, {L"qis_dll_pol", 1045, 22062},
    {L"qis_dll_por", 1046, 22064}, {L"qis_dll_ptg", 2070, 22066}, {L"qis_dll_srb", 2074, 22074},
    {L"qis_dll_svk", 1051, 22076}, {L"qis_dll_swe", 1053, 22078}, {L"qis_dll_chs", 2052, 22012},
    {L"qis_dll_cht", 1028, 22014}, {L"qis_dll_jap", 1041, 22048}, {L"qis_dll_kor", 1042, 22050},
    {L"qis_dll_rus", 1049, 22070}, {L"qis_dll_tur", 1055, 22082},
};

template <std::size_t N>
std::vector<SetupLanguage> build(const row (&rows)[N]) {
  std::vector<SetupLanguage> table(N);
  for (std::size_t i = 0; i < N; ++i) {
    table[i].component_name = rows[i].component;
    table[i].language_id = rows[i].language_id;
    table[i].string_id = rows[i].string_id;
  }
  return table;
}

}  // namespace

std::vector<SetupLanguage>& GetLanguageTable() {
  static std::vector<SetupLanguage> table = plx::branding::GetThisBrand() == plx::branding::Brand::xal
                                                ? build(kXalLanguages)
                                                : build(kAllLanguages);
  return table;
}

const SetupLanguage* FindSetupLanguage(std::uint16_t language_id) {
  for (const SetupLanguage& language : GetLanguageTable()) {
    if (language.language_id == language_id) return &language;
  }
  return nullptr;
}

}  // namespace plx::mervik
