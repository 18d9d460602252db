// The pre-installation of the wizard interface: the groups of the four parts evaluated for the install
// pages, then the presets of a custom installation (offer results and group states), with its start
// reported to statistics and telemetry.
#include <set>
#include <string>

#include "base/log/front_end.h"
#include "engine/operations/process_helpers.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "platform/base/wide.h"
#include "telemetry/stats/mervik_stats.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

void ApplyOfferDefaults(const std::map<std::wstring, std::int32_t>& defaults, offering::ProductManager& offers) {
  const auto any = defaults.find(L"<any>");
  for (const auto& [id, product] : offers.products()) {
    std::int32_t result = any != defaults.end() ? any->second : -1;
    if (const auto named = defaults.find(product->GetName()); named != defaults.end()) result = named->second;
    if (result == -1) continue;
    product->state = result;
    log::Info(kSite, L"SgwPreInstall: setting offer result for '{}' to {}", product->GetName(), result);
  }
}

}  // namespace

int MervikProcess::SgwPreInstall(LocalStorage* storage, GuiWizard*) {
  log::Info(kSite, "Product pre-install has started.");
  StartStatisticsEvents("install_intro");
  SendOperationEvent(telemetry_.get(), 70, 2, BuildSessionInfo());
  // "Vusk2" as the run flow names it: its groups are never evaluated.
  const std::set<std::wstring> parts = {L"setup", L"program", L"vps", kVusk2};
  error_code_ = InitAllGroups(parts, false);
  if (error_code_ == 0 && storage) {
    const CustomInstallationIni& custom = state_.custom_settings;
    if (storage->offer_manager && !custom.offer_defaults.empty()) {
      ApplyOfferDefaults(custom.offer_defaults, *storage->offer_manager);
    }
    for (const auto& [part, groups] : custom.group_selections) {
      ObjectMap& selection = PartMap(storage->selected_groups, part);
      for (const auto& [group, on] : groups) {
        // The group was renamed; its old name still steers the new one.
        const std::wstring target = group == L"qis_shl_idp" ? L"qis_shl_bhv" : group;
        selection.Set(target, on ? 1 : 0);
        log::Info(kSite, L"SgwPreInstall: setting group '{}' to {}", target, on ? 1 : 0);
      }
      PartMap(storage->preset_selected_groups, part) = selection;
    }
  }
  return WizardOutcome(error_code_);
}

}  // namespace plx::mervik
