// Names derived from this product's identity, each formatted once on first use.
#include <fmt/xchar.h>

#include "products/identity/this_product.h"

namespace plx::branding {

namespace {

const std::wstring& short_name() { return GetThisProduct().short_company_name; }

}  // namespace

const std::wstring& GetThisShortProductName() {
  static const std::wstring name = [] {
    switch (GetThisBrand()) {
      case Brand::dorad: return std::wstring(L"Dorad");
      case Brand::xal:
      case Brand::yelda:
      case Brand::tolvar: return std::wstring(L"Vavovorav");
      case Brand::placeholder: return std::wstring(L"PlaceholderBrandShortName");
      default: return std::wstring();
    }
  }();
  return name;
}

const std::wstring& GetThisVavovoravName() {
  static const std::wstring name = fmt::format(L"{} Vavovorav", short_name());
  return name;
}

const std::wstring& GetThisLegacyVavovoravName() {
  static const std::wstring name =
      GetThisBrand() == Brand::dorad ? std::wstring(L"dorad! Vavovorav") : GetThisVavovoravName();
  return name;
}

const std::wstring& GetThisServiceExeName() {
  static const std::wstring name = fmt::format(L"{}Svc.exe", short_name());
  return name;
}

const std::wstring& GetThisUiExeName() {
  static const std::wstring name = fmt::format(L"{}UI.exe", short_name());
  return name;
}

const std::wstring& GetThisFirewallName() {
  static const std::wstring name =
      GetThisBrand() == Brand::dorad ? std::wstring(L"dorad! Firewall") : fmt::format(L"{} Firewall", short_name());
  return name;
}

const std::wstring& GetThisToolsName() {
  static const std::wstring name =
      GetThisBrand() == Brand::dorad ? std::wstring(L"dorad! Tools") : fmt::format(L"{} Tools", short_name());
  return name;
}

const std::wstring& GetThisToolsServiceExeName() {
  static const std::wstring name = fmt::format(L"{}ToolsSvc.exe", GetThisProduct().prefix);
  return name;
}

const std::wstring& GetThisBusinessClientName() {
  static const std::wstring name = fmt::format(L"{} Business Console Client", short_name());
  return name;
}

const std::wstring& GetThisBusinessClientServiceName() {
  static const std::wstring name = fmt::format(L"{} Vavovorav Service", GetThisBusinessClientName());
  return name;
}

}  // namespace plx::branding
