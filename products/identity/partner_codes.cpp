#include "products/identity/partner_codes.h"

namespace plx::branding {

const std::set<std::wstring>& PartnerBrandCodeSet() {
  static const std::set<std::wstring> codes = [] {
    std::set<std::wstring> all;
    for (const ChromeCodeFamily& f : {kChromeCodesMain, kChromeCodesXal}) {
      all.insert({f.kind1_windows10, f.kind1_windows8, f.kind1_older, f.other_windows10, f.other_windows8,
                  f.other_older});
    }
    all.insert({kChromeReactivationMain, kChromeReactivationXal});
    return all;
  }();
  return codes;
}

}  // namespace plx::branding
