// The persistence partner's kit as the custom actions call it: the uninstall operation that marks one of the
// product's applications uninstalled for the partner's agent. The kit is outside this system and this build
// links none: without an installed implementation the call does nothing (tests install a double).
//
// Threading: install the implementation before the actions run; the call from any thread.
#pragma once

#include <functional>
#include <string>

namespace plx::mervik::exports {

// (vendor identifier, application identifier); its result is not evaluated.
using PartnerKitUninstall = std::function<void(const std::wstring& vendor, const std::wstring& application)>;

void SetPartnerKitUninstall(PartnerKitUninstall uninstall);
void CallPartnerKitUninstall(const std::wstring& vendor, const std::wstring& application);

}  // namespace plx::mervik::exports
