// Versions and display strings of installed products: the version from the installed-products registry, the
// display strings from the products' Uninstall keys.
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "products/detection/detection_tests.h"
#include "products/detection/product_installed.h"
#include "products/lumic/product_records.h"
#include "system/registry/key.h"

namespace plx::framework::product_installed {

namespace {

// A null `version_id` means there is no record to take a version from. The names are read in list
// order and a later one overwrites an earlier one, so their order decides which display string
// wins.
struct info_source {
  const wchar_t* version_id = nullptr;
  std::vector<const wchar_t*> uninstall_names;
};

// A `break` ends in not_supported and throws, while `return {}` means the pair is known but has
// nothing to offer. get_info calls this after is_installed said yes, whatever was asked for, so a
// detected product that breaks out here throws even for a version alone.
info_source source_of(Brand brand, Product product, std::uint32_t flags) {
  switch (product) {
    case Product::av:
      if (brand == Brand::xal) return {nullptr, {L"Xal Vavovorav"}};
      if (brand == Brand::dorad) return {nullptr, {L"Dorad Vavovorav"}};
      if (brand == Brand::tolvar) return {nullptr, {L"Tolvar Vorlen"}};
      break;
    case Product::vpn:
      if (brand == Brand::xal) return {L"xal-vpn", {L"Xal Selvon", L"{C19E4A73-0B5D-4E82-96F1-3D7A58B2E0C4}_is1"}};
      if (brand == Brand::dorad)
        return {L"dorad-vpn", {L"Dorad Vantrel", L"{E6082B5C-94F1-4D37-A8E2-15C9F03D7A61}_is1"}};
      if (brand == Brand::brenna) return {L"brenna-vpn", {L"{4A7F19D8-3E60-4B25-8C94-F2D05B716E38}_is1"}};
      if (brand == Brand::tolvar) {
        // The version comes from the suite's record for both kinds of VPN; the flags only choose
        // the display names. With 255 both names are listed and "Tolvar Vorlen", read last, wins
        // where both keys exist.
        info_source source{L"tolvar-suite", {}};
        if (flags & standalone) source.uninstall_names.push_back(L"Tolvar VPN");
        if (flags & in_suite) source.uninstall_names.push_back(L"Tolvar Vorlen");
        return source;
      }
      break;
    case Product::zolt_legacy:
    case Product::zolt:
      if (brand == Brand::xal) return {L"xal-zolt", {L"Xal Trimso", L"{5D2A8C41-7E3B-4F06-B3C9-2B84E6D07F35}_is1"}};
      if (brand == Brand::dorad)
        return {L"dorad-zolt", {L"Dorad Cleanup", L"{B3E61F07-2C94-4A8D-9E15-70C4A2D8B69E}_is1"}};
      break;
    case Product::zgux:
      if (brand == Brand::xal) return {L"xal-zgux", {L"Xal Ambrel"}};
      if (brand == Brand::dorad) return {L"dorad-zgux", {L"Dorad Ambrel"}};
      break;
    case Product::zwex:
      if (brand == Brand::xal) return {L"xal-zwex", {L"XalBrixel"}};
      if (brand == Brand::dorad) return {L"dorad-zwex", {L"DoradBrixel"}};
      break;
    case Product::znolt:
      if (brand == Brand::xal) return {L"xal-znolt", {L"XalTrazon"}};
      if (brand == Brand::dorad) return {L"dorad-znolt", {L"DoradTrazonPremium"}};
      if (brand == Brand::pelmor) return {L"pelmor-znolt", {L"Pelmor Lirra"}};
      break;
    case Product::zyrd:
      if (brand == Brand::xal) return {L"xal-zyrd", {L"Xal Fennic"}};
      if (brand == Brand::dorad) return {L"dorad-zyrd", {L"Dorad Fennic"}};
      // Brands such as Tolvar have a detection rule but no strings here. The empty source lets a
      // version-only request succeed with the caller's version untouched, where a throw would turn
      // it into an error.
      return {};
    case Product::zkvb:
      if (brand == Brand::xal) return {nullptr, {L"Xal Kelvane"}};
      if (brand == Brand::dorad) return {nullptr, {L"Dorad Kelvane"}};
      if (brand == Brand::pelmor) return {nullptr, {L"Dustwell Browser"}};
      return {};
    case Product::suite:
      if (brand == Brand::dorad) return {nullptr, {L"Dorad Suite"}};
      if (brand == Brand::tolvar) return {nullptr, {L"Tolvar Vorlen"}};
      break;
    default: break;
  }
  detail::not_supported(brand, product);
}

// Reads the asked strings from one Uninstall key in one view; a registry error ends that view quietly, and
// what was read before it stays.
void read_display(const wchar_t* name, REGSAM view, std::wstring* display_version, std::wstring* display_name,
                  bool& version_found, bool& name_found) {
  registry::key_path path(HKEY_LOCAL_MACHINE, detail::uninstall(name));
  path.flags = view;
  const registry::key_vessel key(path);
  try {
    // The version is read before the name, and the first failure skips the rest of the key. A key
    // with a name but no version therefore gives nothing when both are asked, yet gives its name
    // when the name alone is asked.
    if (display_version) {
      *display_version = key.query_string(L"DisplayVersion");
      // Set only after the query returned, so the flag is true exactly when some key really
      // supplied the string. It is not reset between keys.
      version_found = true;
    }
    if (display_name) {
      *display_name = key.query_string(L"DisplayName");
      name_found = true;
    }
  } catch (const registry::exceptions::registry_error&) {
  }
}

}  // namespace

bool installed::get_info(Brand brand, Product product, std::uint32_t flags, VersionQuad* version,
                         std::wstring* display_version, std::wstring* display_name) const {
  if (!version && !display_version && !display_name) return false;
  // Throws for a pair without a rule, so that error reaches the caller before any output is
  // written.
  if (!is_installed(brand, product, flags)) return false;
  const info_source source = source_of(brand, product, flags);
  if (version && source.version_id) {
    const VersionQuad found = lumic::get_product_version(source.version_id);
    // A default VersionQuad is taken as "none found" and leaves the caller's value alone. Callers
    // can preset a fallback and still get true.
    if (found != VersionQuad()) *version = found;
  }
  if (display_version || display_name) {
    // The version may already have been filled in at this point, even though the answer is false.
    if (source.uninstall_names.empty()) return false;
    bool version_found = false;
    bool name_found = false;
    for (const wchar_t* name : source.uninstall_names) {
      // There is no early exit: each name is tried in the 64-bit view, then in the 32-bit one, and
      // later finds overwrite earlier ones. The version and the name can thus end up coming from
      // different keys.
      for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
        read_display(name, view, display_version, display_name, version_found, name_found);
      }
    }
    // Each asked string must have turned up somewhere. When one is missing this throws, though the
    // other may already have been written to the caller's variable.
    if ((display_name && !name_found) || (display_version && !version_found)) detail::not_supported(brand, product);
  }
  return true;
}

bool installed::get_external_info(Brand brand, external_product product, VersionQuad* version,
                                  std::wstring* display_version, std::wstring* display_name) const {
  if (!version && !display_version && !display_name) return false;
  if (!is_external_installed(brand, product)) return false;
  // Tested after the installed check, so a product that is absent answers false even when a
  // version is asked for.
  if (version) {
    throw exceptions::error(ERROR_NOT_SUPPORTED,
                            "Support for version struct of external products is not implemented yet.");
  }
  if (product == external_product::anti_tracking) {
    return get_info(brand, Product::znolt, 255, nullptr, display_version, nullptr);
  }
  // Only the cleaner and the driver updater get this far, and the latter is detected for Xal and
  // Dorad alone, so the last branch can only mean Xal.
  const wchar_t* name = product == external_product::cleaner ? L"Dustwell"
                        : brand == Brand::dorad              ? L"Dorad Fennic"
                                                             : L"Xal Fennic";
  // No try block surrounds these reads, unlike read_display: a registry_error from a missing value
  // goes to the caller.
  const registry::key_vessel key(registry::key_path(HKEY_LOCAL_MACHINE, detail::uninstall(name)));
  if (display_version) *display_version = key.query_string(L"DisplayVersion");
  if (display_name) *display_name = key.query_string(L"DisplayName");
  return true;
}

}  // namespace plx::framework::product_installed
