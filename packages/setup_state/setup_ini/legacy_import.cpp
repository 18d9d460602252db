// The reader of setup.ini as builds below 1996 wrote it: parts as "name-hexversion" entries of [Parts] and the
// install components in Components.ini beside it, mapped onto the current groups of the program part.
#include <algorithm>
#include <utility>

#include "base/environment/os_version.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "packages/setup_state/setup_ini/setup_ini_numbers.h"
#include "platform/base/errors.h"

namespace plx::mervik {

namespace {

// New group name and the Components.ini section that recorded it; languages follow in their own list.
constexpr std::pair<const wchar_t*, const wchar_t*> kComponents[] = {
    {L"qis_shl_bhv", L"qis_bhv_sh"},          {L"qis_shl_rsw", L"qis_rsw_sh"},
    {L"qis_shl_fil", L"qis_fil_sh"},          {L"qis_shl_im", L"qis_im_sh"},
    {L"qis_shl_mai", L"qis_mai_sh"},          {L"qis_shl_net", L"qis_net_sh"},
    {L"qis_shl_p2p", L"qis_p2p_sh"},          {L"qis_shl_scr", L"qis_scr_sh"},
    {L"qis_shl_spm", L"qis_spm_sh"},          {L"qis_shl_web", L"qis_web_sh"},
    {L"qis_shl_exch", L"qis_exch_common"},    {L"qis_shl_shp", L"qis_shp_common"},
    {L"qis_cmp_fw", L"qis_fw"},               {L"qis_cmp_zud", L"qis_zud"},
    {L"qis_cmp_webrep", L"qis_webrep"},       {L"qis_cmp_kernvit", L"qis_cmp_kernvit"},
    {L"qis_cmp_vantrel", L"qis_cmp_vantrel"}, {L"qis_cmp_bpc", L"qis_cmp_bpc"},
    {L"qis_cmp_ara", L"qis_ara"},             {L"qis_cmp_gadget", L"qis_gadget"},
    {L"qis_cmp_zud_core", L"qis_zud"},        {L"qis_cmp_hxzone2", L"qis_hxzone2"},
    {L"qis_cmp_hxzone3", L"qis_hxzone3"},     {L"qis_gen_rdr", L"qis_rdr"},
    {L"qis_gen_rdr_x86", L"qis_rdr"},         {L"qis_gen_rdr_x64", L"qis_rdr_x64"},
    {L"qis_gen_res", L"qis_res"},             {L"qis_gen_res_x64", L"qis_resx64"},
    {L"qis_cmp_webrep_x64", L"qis_webrep_x64"}, {L"qis_cmp_webrep_chrome", L"qis_webrep"},
    {L"qis_cmp_webrep_ff", L"qis_webrep"},    {L"qis_cmp_webrep_ie", L"qis_webrep"},
    {L"qis_gen_openssl", L"qis_hlp_openssl"}, {L"qis_gen_tdi", L"qis_net_sh"},
    {L"qis_shl_shp_x86", L"qis_shp_common"},  {L"qis_shl_shp_x64", L"qis_shp_x64"},
    {L"qis_shl_exch_x86", L"qis_exch"},       {L"qis_shl_exch_x64", L"qis_exch_x64"},
};

// Language components keep their name: "qis_dll_<code>" in both files.
constexpr const wchar_t* kLanguageCodes[] = {
    L"ara", L"bel", L"ben", L"blg", L"cat", L"chs", L"cht", L"cro", L"cze", L"dan", L"dut",
    L"eng", L"esp", L"est", L"fin", L"fre", L"ger", L"gre", L"heb", L"hin", L"hun", L"ind",
    L"ita", L"jap", L"kor", L"lat", L"mal", L"nor", L"pir", L"per", L"pol", L"por", L"ptg",
    L"rom", L"rus", L"slo", L"srb", L"svk", L"swe", L"tha", L"tur", L"ukr", L"urd", L"vie",
};

bool business_product(std::int32_t edition) {
  return (edition >= 4 && edition <= 11) || edition == 14 || edition == 17 || edition == 18 || edition == 20;
}

std::int32_t installed(const ini::ini_file& components, const std::wstring& section) {
  return detail::strict_int(components.find_section(section), L"Installed", 1);
}

}  // namespace

bool SetupIni::ReadLegacyFormat(const ini::ini_file& file) {
  const ini::ini_section& common = file.find_section(L"Common");
  guid = common.get_string(L"GUID", guid);
  guid_created = 0;
  edition = std::max(detail::strict_int(common, L"Edition", 1), 1);
  new_edition = -1;
  real_edition = -1;
  sub_edition = common.get_string(L"SubEdition", {});
  new_sub_edition.clear();
  product_id = business_product(edition) ? L"qbp" : L"qis";
  build_id = common.get_string(L"BuildId", {});
  cookie = common.get_string(L"Cookie", {});
  debug = false;
  psh = common.get_string(L"Psh", {});

  parts.clear();
  for (const auto& [key, value] : file.find_section(L"Parts").keys()) {
    const std::vector<std::wstring> name = detail::split(key, L'.');
    if (name.size() != 2 || name[1] == L"vusk") continue;
    const std::vector<std::wstring> entry = detail::split(value, L'-');
    if (entry.size() != 2) continue;
    PartVersion& current = parts[name[1]].current;
    current.name = entry[0];
    current.version = static_cast<std::int32_t>(detail::strict_uint32(entry[1], 16));
    current.time = 0;
  }

  parts[L"program"].groups.clear();
  ini::ini_file components;
  // A missing file leaves every component installed; one that is there but cannot be read fails the read.
  const std::wstring components_path = plx::files::combine_path(setup_folder, L"Components.ini");
  if (!components.load(components_path) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    throw detail::damaged_setup_ini{L"unreadable '" + components_path + L"'"};
  }
  for (const auto& [group, section] : kComponents) SetGroupState(L"program", group, installed(components, section));
  for (const wchar_t* code : kLanguageCodes) {
    const std::wstring name = std::wstring(L"qis_dll_") + code;
    SetGroupState(L"program", name, installed(components, name));
  }

  const bool wide_windows = !plx::environment::os_version::is_native_x86();
  const wchar_t* arch = wide_windows ? L"_x64" : L"_x86";
  if (IsGroupInstalled(L"qis_cmp_fw")) SetGroupState(L"program", std::wstring(L"qis_cmp_fw") + arch, 1);
  if (IsGroupInstalled(L"qis_cmp_vantrel")) SetGroupState(L"program", std::wstring(L"qis_cmp_vantrel") + arch, 1);
  if (IsGroupInstalled(L"qis_cmp_zud")) SetGroupState(L"program", std::wstring(L"qis_cmp_zud_core") + arch, 1);
  if (wide_windows && IsGroupInstalled(L"qis_gen_rdr_x64")) SetGroupState(L"program", L"qis_gen_rdr_x86", 0);
  if (IsGroupInstalled(L"qis_gen_tdi")) SetGroupState(L"program", std::wstring(L"qis_gen_tdi") + arch, 1);
  return true;
}

}  // namespace plx::mervik
