// The GUI host's flows; the setup window they run in comes with the GUI subsystem.
#include "base/log/front_end.h"
#include "engine/gui/gui_wizard.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("wizard", "6C2F94A1", __LINE__);
constexpr int kFailed = 50;

int NotAvailable(const char* flow) {
  log::Warning(kSite, "'{}' is not available yet.", flow);
  return kFailed;
}

}  // namespace

int GuiWizard::RunInstall(ISetupGuiWizard*) { return NotAvailable("RunInstall"); }
int GuiWizard::RunClear(ISetupGuiWizard*) { return NotAvailable("RunClear"); }
int GuiWizard::RunSfxSetupUpdate(ISetupGuiWizard*) { return NotAvailable("RunSfxSetupUpdate"); }
int GuiWizard::RunUpdateWithoutConsent(ISetupGuiWizard*) { return NotAvailable("RunUpdateWithoutConsent"); }
int GuiWizard::RunRepairWithoutConsent(ISetupGuiWizard*) { return NotAvailable("RunRepairWithoutConsent"); }
int GuiWizard::RunChangeInteractive(ISetupGuiWizard*) { return NotAvailable("RunChangeInteractive"); }
int GuiWizard::RunUpdate(ISetupGuiWizard*) { return NotAvailable("RunUpdate"); }
int GuiWizard::RunRepair(ISetupGuiWizard*) { return NotAvailable("RunRepair"); }
int GuiWizard::RunUninstall(ISetupGuiWizard*) { return NotAvailable("RunUninstall"); }
int GuiWizard::RunMaintenance(ISetupGuiWizard*) { return NotAvailable("RunMaintenance"); }
int GuiWizard::RunChange(ISetupGuiWizard*) { return NotAvailable("RunChange"); }
int GuiWizard::RunDefinitionsUpdate(ISetupGuiWizard*) { return NotAvailable("RunDefinitionsUpdate"); }
int GuiWizard::RunFinishing(ISetupGuiWizard*) { return NotAvailable("RunFinishing"); }
int GuiWizard::ApplySilentOffers(plx::offering::ProductManager*, const wchar_t*) {
  return NotAvailable("ApplySilentOffers");
}
std::int32_t GuiWizard::ShowOutro() {
  NotAvailable("ShowOutro");
  return 0;
}
void GuiWizard::SendOfferEvent(plx::offering::ProductManager* offers, const wchar_t* forced) {
  ApplySilentOffers(offers, forced);
}
bool GuiWizard::InstallOfferedProducts(std::uint32_t) {
  NotAvailable("InstallOfferedProducts");
  return false;
}

}  // namespace plx::mervik
