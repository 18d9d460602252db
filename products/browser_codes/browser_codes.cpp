#include "products/browser_codes/browser_codes.h"

#include "platform/registry/registry.h"
#include "system/registry/registry_functions.h"

namespace plx::branding {

namespace {

// Abbreviations of the maker's and its brands' names, as the browser's vendor assigned them.
const std::set<std::wstring> kCodes = {
    L"BEMU", L"BENR", L"BEWR", L"BEXH", L"BHZF", L"BPWF", L"BRVF", L"BSBQ", L"BTBD", L"BTSK", L"BWNL", L"BXOJ",
    L"DAZI", L"DCRD", L"DENR", L"DFEH", L"DGTM", L"DHUU", L"DIPW", L"DLTA", L"DPBG", L"DPOP", L"DSER", L"DSSU",
    L"DVDM", L"DXKX", L"DYQJ", L"PBGC", L"PBHB", L"PCHC", L"PDPU", L"PFYK", L"PIGW", L"PJCE", L"PLFT", L"PMPC",
    L"PSOL", L"PVLA", L"PYVZ", L"TCBX", L"TCSB", L"TCWI", L"TCYR", L"THAP", L"TJUS", L"TLLC", L"TLTP", L"TLZU",
    L"TMHE", L"TOJW", L"TVXB", L"TYGP", L"TYHC", L"TZHG", L"XBCN", L"XDHP", L"XKGP", L"XLDR", L"XOFD", L"XOMR",
    L"XPNB", L"XRDS", L"XRRY", L"XUIL", L"XWQT", L"XZHM", L"YAGQ", L"YBSS", L"YCDQ", L"YEJN", L"YFIJ", L"YGPV",
    L"YJQP", L"YKUH", L"YLFL", L"YLOZ", L"YLPD", L"YMMM", L"YNBS", L"YNYK", L"YPLX", L"YTAP", L"YZKK", L"YZOC",
    L"YZZY", L"_BCZX", L"_DXFF", L"_POMX", L"_PZUE", L"_XAES", L"_XNZU",
};

}  // namespace

const std::set<std::wstring>& browser_distribution_codes() { return kCodes; }

bool is_browser_distribution_code(const std::wstring& code) { return kCodes.count(code) != 0; }

std::optional<std::wstring> read_recorded_browser_code() {
  std::wstring code;
  if (registry::get_string(HKEY_CURRENT_USER, kBrowserClientStateKey, L"brand", code)) return code;
  if (registry::get_string(HKEY_LOCAL_MACHINE, kBrowserClientStateKey, L"brand", code, KEY_WOW64_32KEY)) return code;
  return std::nullopt;
}

}  // namespace plx::branding
