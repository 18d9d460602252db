// The detection rules, product by product and brand by brand.
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "products/detection/detection_tests.h"
#include "products/detection/product_installed.h"

namespace plx::framework::product_installed {

namespace {

using namespace detail;

// A rule with a standalone part and a suite part, each looked at only when its flag is set.
template <class Standalone, class Suite>
bool by_flags(std::uint32_t flags, Standalone standalone_part, Suite suite_part) {
  // Other bits of the flags are ignored. Flags 1 run the suite part alone, 2 the standalone part,
  // 255 both, and 0 reads nothing and answers false. The two results are computed separately, so
  // with both flags set the suite part runs even after a standalone yes.
  const bool alone = (flags & standalone) != 0 && standalone_part();
  const bool in = (flags & in_suite) != 0 && suite_part();
  return alone || in;
}

// The one brand table here whose default is a rule and not an error: a brand that is not listed is
// judged by its vendor key, with the flags ignored. Pelmor with flags 0 is found as soon as its
// "Version" value exists.
bool antivirus(Brand brand, std::uint32_t flags) {
  switch (brand) {
    case Brand::dorad:
      // The suite part needs both the av_pack group and the av package. A suite with av_pack=1 but
      // package=vpn answers false for flags 1.
      return by_flags(
          flags,
          [] {
            // One source is enough. The vendor key still answers true when the registry record is
            // gone and only the "Version" value is left behind.
            return registered(L"dorad-av") || suite_with_vavovorav(L"dorad-suite") ||
                   value(L"SOFTWARE\\DORAD Software\\Dorad", L"Version");
          },
          [] { return suite_group(L"dorad-suite", L"av_pack") && in_packages(L"dorad-suite", L"av"); });
    case Brand::tolvar:
      // For Tolvar the group alone decides the suite part; there is no package test as there is
      // for Dorad. The same difference runs through the other rules of the two brands.
      return by_flags(
          flags,
          [] {
            return suite_with_vavovorav(L"tolvar-suite") || value(company_key(Brand::tolvar, L"Vavovorav"), L"Version");
          },
          [] { return suite_group(L"tolvar-suite", L"av_pack"); });
    default: return value(company_key(brand, L"Vavovorav"), L"Version");
  }
}

bool vpn(Brand brand, std::uint32_t flags) {
  switch (brand) {
    // No suite part exists for this brand, so flags 0 or 1 give false, not an error.
    case Brand::xal: return (flags & standalone) && registered(L"xal-vpn");
    case Brand::dorad:
      // A group ending in _solo is kept in the suite's record but counts as a standalone product,
      // so it is looked at under the standalone flag.
      return by_flags(
          flags, [] { return registered(L"dorad-vpn") || suite_group(L"dorad-suite", L"vpn_solo"); },
          [] { return suite_group(L"dorad-suite", L"vpn_pack") && in_packages(L"dorad-suite", L"vpn"); });
    case Brand::brenna: return (flags & standalone) && registered(L"brenna-vpn");
    case Brand::tolvar:
      return by_flags(
          flags,
          [] {
            return registered(L"tolvar-vpn") || suite_group(L"tolvar-suite", L"vpn_solo") ||
                   suite_group(L"tolvar-suite", L"vpnav_pack");
          },
          [] { return suite_group(L"tolvar-suite", L"vpn_pack"); });
    // The key's existence is enough here; no value below it is needed.
    case Brand::yelda: return (flags & standalone) && (registered(L"yelda-vpn") || key(uninstall(L"Yelda Ghavel VPN")));
    // not_supported is [[noreturn]], which is why nothing has to follow the switch. If it could
    // return, control would run off the end of a bool function.
    default: not_supported(brand, Product::vpn);
  }
}

// Two products share this rule; `product` is passed only so that the error names the one that was
// asked for.
bool tune_up(Brand brand, Product product, std::uint32_t flags) {
  switch (brand) {
    case Brand::xal:
      // The flags play no part for Xal, so even 0 can answer true. value32 looks in the 32-bit
      // view alone: "InstallPath" present only in the 64-bit view does not count.
      return registered(L"xal-zolt") ||
             value32(uninstall(L"{5D2A8C41-7E3B-4F06-B3C9-2B84E6D07F35}_is1"), L"InstallLocation") ||
             value32(L"SOFTWARE\\XAL\\QDM", L"InstallPath");
    case Brand::dorad:
      return by_flags(
          flags,
          [] {
            // The Uninstall name is also a candidate in source_of in installed_info.cpp; a renamed
            // installer key has to be changed in both places, or detection and display strings
            // drift apart.
            return registered(L"dorad-zolt") || suite_group(L"dorad-suite", L"zolt_solo") ||
                   value32(uninstall(L"{B3E61F07-2C94-4A8D-9E15-70C4A2D8B69E}_is1"), L"InstallLocation");
          },
          [] { return suite_group(L"dorad-suite", L"zolt_pack") && in_packages(L"dorad-suite", L"zolt"); });
    case Brand::tolvar:
      return by_flags(
          flags,
          [] {
            return registered(L"tolvar-zolt") || suite_group(L"tolvar-suite", L"zolt_solo") ||
                   key(uninstall(L"{8F47D2B9-61AE-4C35-B0D8-E95B2C3F7402}"));
          },
          [] { return suite_group(L"tolvar-suite", L"zolt_pack"); });
    case Brand::yelda: return registered(L"yelda-zolt");
    default: not_supported(brand, product);
  }
}

bool breach_monitoring(Brand brand, std::uint32_t flags) {
  switch (brand) {
    // Xal ignores the flags here, while the two suite brands below answer false for flags 0.
    case Brand::xal: return registered(L"xal-zwex");
    case Brand::dorad:
      return by_flags(
          flags, [] { return registered(L"dorad-zwex") || suite_group(L"dorad-suite", L"zwex_solo"); },
          [] { return suite_group(L"dorad-suite", L"zwex_pack") && in_packages(L"dorad-suite", L"zwex"); });
    case Brand::tolvar:
      return by_flags(
          flags, [] { return registered(L"tolvar-zwex") || suite_group(L"tolvar-suite", L"zwex_solo"); },
          [] { return suite_group(L"tolvar-suite", L"zwex_pack"); });
    default: not_supported(brand, Product::zwex);
  }
}

// Takes no flags because none of its tests depends on them. is_external_installed relies on the
// same rule for its anti-tracking product.
bool anti_tracking(Brand brand) {
  switch (brand) {
    case Brand::xal: return registered(L"xal-znolt") || key(uninstall(L"XalTrazon"));
    case Brand::dorad: return registered(L"dorad-znolt") || key(uninstall(L"DoradTrazonPremium"));
    case Brand::pelmor: return registered(L"pelmor-znolt") || key(uninstall(L"Pelmor Lirra"));
    case Brand::tolvar: return registered(L"tolvar-znolt") || key(uninstall(L"QZR"));
    default: not_supported(brand, Product::znolt);
  }
}

bool driver_update(Brand brand, std::uint32_t flags) {
  switch (brand) {
    case Brand::xal: return registered(L"xal-zyrd");
    case Brand::dorad:
      return by_flags(
          flags, [] { return registered(L"dorad-zyrd") || suite_group(L"dorad-suite", L"zyrd_solo"); },
          [] { return suite_group(L"dorad-suite", L"zyrd_pack") && in_packages(L"dorad-suite", L"zyrd"); });
    case Brand::tolvar:
      return by_flags(
          flags, [] { return registered(L"tolvar-zyrd") || suite_group(L"tolvar-suite", L"zyrd_solo"); },
          [] { return suite_group(L"tolvar-suite", L"zyrd_pack"); });
    default: not_supported(brand, Product::zyrd);
  }
}

// The browsers can be installed for one user or for the machine, so a key in the user's hive is
// enough. The flags do not matter, and neither does a record in the installed-products registry.
bool browser(Brand brand) {
  switch (brand) {
    case Brand::xal: return any_user_key(uninstall(L"Xal Kelvane"));
    case Brand::dorad: return any_user_key(uninstall(L"Dorad Kelvane"));
    case Brand::pelmor: return any_user_key(uninstall(L"Dustwell Browser"));
    // The browser has two Uninstall names for this brand, and either one is enough.
    case Brand::tolvar: return any_user_key(uninstall(L"Tolvar Quillet")) || any_user_key(uninstall(L"Tolvar Kelvane"));
    case Brand::yelda: return any_user_key(uninstall(L"Yelda Kelvane"));
    default: not_supported(brand, Product::zkvb);
  }
}

bool suite(Brand brand) {
  switch (brand) {
    case Brand::dorad: return registered(L"dorad-suite");
    case Brand::tolvar:
      // The same "Version" value also satisfies the standalone part of Tolvar's antivirus rule, so
      // with that value alone both products count as installed.
      return registered(L"tolvar-suite") || value(company_key(Brand::tolvar, L"Vavovorav"), L"Version");
    default: not_supported(brand, Product::suite);
  }
}

bool family(Brand brand, std::uint32_t flags) {
  switch (brand) {
    case Brand::dorad:
      return by_flags(
          flags, [] { return suite_group(L"dorad-suite", L"family_solo"); },
          [] { return suite_group(L"dorad-suite", L"family_pack") && in_packages(L"dorad-suite", L"family"); });
    case Brand::tolvar:
      return by_flags(
          flags,
          [] {
            // The vendor key counts for the standalone flag only; with flags 1 the answer rests on
            // family_pack alone.
            return suite_group(L"tolvar-suite", L"family_solo") ||
                   value(company_key(Brand::tolvar, L"Family"), L"Version");
          },
          [] { return suite_group(L"tolvar-suite", L"family_pack"); });
    default: not_supported(brand, Product::family);
  }
}

}  // namespace

bool installed::is_installed(Brand brand, Product product, std::uint32_t flags) const {
  switch (product) {
    case Product::av: return antivirus(brand, flags);
    case Product::vpn: return vpn(brand, flags);
    case Product::zolt_legacy:
    case Product::zolt: return tune_up(brand, product, flags);
    case Product::zhib:
      // A foreign brand or a missing in_suite flag answers false instead of throwing, and the
      // checks come first so that component_group is not consulted for nothing.
      return brand == Brand::xal && (flags & in_suite) && component_group(L"qis_cmp_zhib", L"SOFTWARE\\XAL\\Vavovorav");
    case Product::zjox:
      return brand == Brand::dorad && (flags & in_suite) &&
             component_group(L"qis_cmp_pwdman", L"SOFTWARE\\DORAD Software\\Dorad");
    case Product::zgux:
      if (brand == Brand::xal) return registered(L"xal-zgux");
      if (brand == Brand::dorad) return registered(L"dorad-zgux");
      // Does not return, so control cannot fall into the next case.
      not_supported(brand, product);
    case Product::zwex: return breach_monitoring(brand, flags);
    case Product::znolt: return anti_tracking(brand);
    case Product::zyrd: return driver_update(brand, flags);
    case Product::zdwc:
      // The external rule itself requires Pelmor, so other brands get false from both halves and
      // no error. For Pelmor either the Uninstall key or the product's own record is enough.
      return is_external_installed(brand, external_product::cleaner) ||
             (brand == Brand::pelmor && registered(L"pelmor-zwl"));
    case Product::zkvb: return browser(brand);
    case Product::zfep: return true;
    case Product::suite: return suite(brand);
    case Product::family: return family(brand, flags);
    // Products without any rule, such as lumic and av_vps, end here for each brand.
    default: not_supported(brand, product);
  }
}

bool installed::is_external_installed(Brand brand, external_product product) const {
  switch (product) {
    case external_product::driver_updater:
      // Needs the "InstallLocation" value, not just the key, and does not consult the product's
      // record. Product::zyrd of the same brand can therefore answer differently.
      if (brand == Brand::xal) return value(uninstall(L"Xal Fennic"), L"InstallLocation");
      if (brand == Brand::dorad) return value(uninstall(L"Dorad Fennic"), L"InstallLocation");
      return false;
    // A brand without an anti-tracking rule throws from inside this call, and the message then
    // names Product::znolt, not the external product.
    case external_product::anti_tracking: return is_installed(brand, Product::znolt, 255);
    case external_product::cleaner: return brand == Brand::pelmor && key(uninstall(L"Dustwell"));
  }
  // Each enumerator returns above, so this is reached only by a number cast to the enum from
  // outside its range, such as 7. Both values are printed as numbers.
  throw exceptions::error(exceptions::error_formatted, ERROR_NOT_SUPPORTED,
                          "Support for brand {} and external product {} is not implemented yet.", std::uint32_t(brand),
                          std::uint32_t(product));
}

}  // namespace plx::framework::product_installed
