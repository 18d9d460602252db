#include "engine/exports/partner_kit.h"

#include <utility>

namespace plx::mervik::exports {

namespace {
PartnerKitUninstall& Installed() {
  static PartnerKitUninstall uninstall;
  return uninstall;
}
}  // namespace

void SetPartnerKitUninstall(PartnerKitUninstall uninstall) { Installed() = std::move(uninstall); }

void CallPartnerKitUninstall(const std::wstring& vendor, const std::wstring& application) {
  if (Installed()) Installed()(vendor, application);
}

}  // namespace plx::mervik::exports
