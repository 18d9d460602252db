#include "settings/store_paths/settings_ini_name.h"

#include "products/identity/this_product.h"

const std::wstring& GetSettingsIniName() {
  static const std::wstring name =
      plx::branding::GetThisBrand() == plx::branding::Brand::dorad ? L"rider5.ini" : L"settings.ini";
  return name;
}
