#include "settings/product/defaults/product_defaults.h"

#include <cstdint>
#include <exception>
#include <iterator>
#include <string>

#include "packages/setup_state/identity/installation_identity.h"
#include "platform/machine/system_info/system_info.h"
#include "products/identity/this_product.h"

namespace plx::projects::settings_av {

namespace {

using settings_lite::Value;

enum class row_kind { int32, text, boolean, narrow };

struct default_row {
  const wchar_t* path;
  row_kind kind;
  std::int32_t number;
  const wchar_t* text;
};

#define PLX_DEFAULT_INT(p, n) {p, row_kind::int32, n, nullptr},
#define PLX_DEFAULT_TEXT(p, t) {p, row_kind::text, 0, t},
#define PLX_DEFAULT_BOOL(p, b) {p, row_kind::boolean, b, nullptr},
#define PLX_DEFAULT_NARROW(p, t) {p, row_kind::narrow, 0, t},
constexpr default_row k_rows[] = {
#include "settings/product/defaults/product_defaults.inc"
};
#undef PLX_DEFAULT_INT
#undef PLX_DEFAULT_TEXT
#undef PLX_DEFAULT_BOOL
#undef PLX_DEFAULT_NARROW

Value row_value(const default_row& row) {
  switch (row.kind) {
    case row_kind::int32:
      return Value(row.number);
    case row_kind::boolean:
      return Value(row.number != 0);
    case row_kind::narrow:
      // The narrow rows are ASCII.
      return Value(std::string(row.text, row.text + std::char_traits<wchar_t>::length(row.text)).c_str());
    case row_kind::text:
      break;
  }
  return Value(row.text);
}

// Windows 6.0 or later.
bool windows_vista_or_later() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = 6;
  info.dwMinorVersion = 0;
  info.wServicePackMajor = 0;
  DWORDLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

bool one_of(std::int32_t id, std::initializer_list<std::int32_t> ids) {
  for (const std::int32_t candidate : ids) {
    if (id == candidate) return true;
  }
  return false;
}

// The installation's legacy product id, which reports no failure: a product without a registry key of its
// own (its setup state cannot be found) has none, and the identity's own error comes from the suite test.
std::int32_t legacy_product_id() {
  try {
    return mervik::GetInstalledEdition();
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

std::shared_ptr<settings::ProductDefaults> FillProductDefaults() {
  const std::int32_t id = legacy_product_id();
  auto defaults = std::make_shared<settings::ProductDefaults>();
  defaults->reserve(std::size(k_rows) + 32);
  for (const default_row& row : k_rows) defaults->insert_or_assign(row.path, row_value(row));
  const auto set = [&defaults](const wchar_t* path, Value value) { defaults->insert_or_assign(path, std::move(value)); };
  const auto number = [](std::int32_t value) { return Value(value); };

  const bool xal = branding::GetThisBrand() == branding::Brand::xal;
  set(L"pxcfg://ZizavureDezedi/Exchange/BlockingFilenameReplacement",
      Value(xal ? L"Blocked_by_Xal.txt" : L"Blocked_by_dorad.txt"));
  set(L"pxcfg://ZizavureDezedi/Exchange/BlockingReplaceWith",
      Value(xal ? L"Xal blocked the content. For more information, please contact your system administrator."
                : L"dorad! blocked the content. For more information, please contact your system administrator."));
  set(L"pxcfg://FwSettings/Firewall/DrivenByNLA", number(xal ? 1 : 0));
  set(L"pxcfg://FwSettings/Firewall/SupressNLAQuery", number(xal ? 0 : 1));
  set(L"pxcfg://settings/Common/SoundsEnabled", number(xal ? 0 : 1));

  const bool tolvar = branding::GetThisBrand() == branding::Brand::tolvar;
  if (tolvar) set(L"pxcfg://settings/RemoteManagement/Enabled", number(1));
  set(L"pxdef://config/GamingMode/DetectOnlyGames", number(tolvar ? 1 : 0));
  set(L"pxcfg://MediaScan/Settings/AIContentNotify", number(tolvar ? 1 : 0));
  if (branding::IsThisDoradSuite()) set(L"pxdef://config/Features/UseNewFeatureStateTracking", number(1));

  // The business editions.
  const bool business = one_of(id, {14, 17, 18, 20});
  set(L"pxcfg://WebShield/ConnectionBlocker/BotnetBlocker", number(business ? 0 : 1));
  set(L"pxcfg://settings/Common/ExternalDriveScanOffer", number(business ? 0 : 1));
  set(L"pxcfg://settings/Hns/DeviceWatcherEnabled", number(business ? 0 : 1));
  set(L"pxcfg://settings/InetWD/UpdatePeriod", number(id != -1 && !one_of(id, {1, 15, 21, 23}) ? 60 : 240));

  const bool consenting_business = one_of(id, {14, 17, 18});
  const bool managed = id == 20;
  if (consenting_business) {
    set(L"pxcfg://settings/Common/PropertyCommunityBusiness", Value(L"1"));
    set(L"pxcfg://settings/Common/PropertyDataSharingGaBusiness", number(1));
  }
  set(L"pxcfg://settings/Common/AllowOfferPopups", number(managed ? 0 : 1));
  set(L"pxcfg://settings/Common/AllowUsageData", number(consenting_business || managed ? 0 : 1));
  set(L"pxcfg://settings/Common/Allow3rdPartyOfferPopups", number(consenting_business || managed ? 0 : 1));
  set(L"pxcfg://settings/Common/PropertyDataSharingGa", number(managed ? 0 : 1));
  set(L"pxcfg://settings/Custody/AutomaticallySendForAnalysis", number(consenting_business || managed ? 0 : 1));

  const bool vista = windows_vista_or_later();
  set(L"pxcfg://WebShield/WebScanner/HttpsScanning", number(vista ? 1 : 0));
  set(L"pxcfg://EmailShield/EmailScanner/ScanSSL", number(vista ? 1 : 0));
  set(L"pxcfg://EmailShield/EmailScanner/InsertNoteCleanMsgOut", number(one_of(id, {21, 22}) ? 0 : 1));
  return defaults;
}

}  // namespace plx::projects::settings_av
