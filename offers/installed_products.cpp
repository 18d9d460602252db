#include "offers/installed_products.h"

#include <cstring>
#include <initializer_list>

#include "offers/products/registry_reads.h"
#include "system/processes/services/services.h"

namespace plx::offering {

namespace {

constexpr std::size_t kBufferChars = 260;
constexpr REGSAM kViews[] = {0, KEY_WOW64_32KEY, KEY_WOW64_64KEY};

// The VPN installer's product GUID in its uninstall key.
constexpr const wchar_t* kVpnUninstallKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5D3C2F7A-91B4-4E6A-8C0D-3A7E19B2F4C6}_is1";

bool AnyKeyHoldsAnyValue(std::initializer_list<const wchar_t*> keys, std::initializer_list<const wchar_t*> values) {
  for (const REGSAM view : kViews) {
    for (const wchar_t* key : keys) {
      for (const wchar_t* value : values) {
        if (detail::HasValue(HKEY_LOCAL_MACHINE, key, view, value)) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool DetectInstalledProducts(wchar_t* buffer, const ProductManager*) {
  if (!buffer) return false;
  std::memset(buffer, 0, kBufferChars * sizeof(wchar_t));
  const bool password_manager = AnyKeyHoldsAnyValue(
      {L"Syber Systems\\RoboForm", L"SOFTWARE\\Syber Systems\\RoboForm", L"Siber Systems\\RoboForm",
       L"SOFTWARE\\Siber Systems\\RoboForm"},
      {L"_InstallationType", L"InstallationType", L"Common AppData Path"});
  const bool backup = systools::ServiceExists(L"doradBackUpbackup") ||
                      AnyKeyHoldsAnyValue({L"SOFTWARE\\dorad\\BackUp", L"SOFTWARE\\DORAD Software\\BackUp"},
                                          {L"ConfigApplication", L"DataPath", L"StatusApplication"});
  const bool vpn = systools::ServiceExists(L"doradService") ||
                   AnyKeyHoldsAnyValue({kVpnUninstallKey, L"SOFTWARE\\DORAD Software\\Vantrel"},
                                       {L"InstallLocation", L"DisplayName", L"UninstallString"});
  buffer[0] = L'0';
  buffer[1] = password_manager ? L'1' : L'0';
  buffer[2] = backup ? L'1' : L'0';
  buffer[3] = vpn ? L'1' : L'0';
  return true;
}

}  // namespace plx::offering
