/*
 * Maps a brand to its branding host name through a switch, with an empty optional for a brand that
 * has no case, so callers must test the result before using it.
 */
#include "remote/kyrn/paths/branding_hosts.h"

namespace plx::kyrn {

std::optional<std::wstring> BrandingHost(branding::Brand brand) {
  switch (brand) {
    case branding::Brand::dorad:
      return L"branding.doradsoftware.com";
    case branding::Brand::xal:
      return L"branding.xal-tech.com";
    case branding::Brand::brenna:
      return L"branding.brenna.com";
    case branding::Brand::pelmor:
      return L"branding.pelmor.com";
    case branding::Brand::yelda:
      return L"branding.yelda.com";
    case branding::Brand::tolvar:
      return L"branding.tolvar.com";
    default:
      return std::nullopt;
  }
}

}  // namespace plx::kyrn
