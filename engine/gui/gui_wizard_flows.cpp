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

int GuiWizard::RunInstall() { return NotAvailable("RunInstall"); }
int GuiWizard::RunClear() { return NotAvailable("RunClear"); }
int GuiWizard::RunSfxSetupUpdate() { return NotAvailable("RunSfxSetupUpdate"); }
int GuiWizard::RunUpdateWithoutConsent() { return NotAvailable("RunUpdateWithoutConsent"); }
int GuiWizard::RunRepairWithoutConsent() { return NotAvailable("RunRepairWithoutConsent"); }
int GuiWizard::RunChangeInteractive() { return NotAvailable("RunChangeInteractive"); }
int GuiWizard::RunUpdate() { return NotAvailable("RunUpdate"); }
int GuiWizard::RunRepair() { return NotAvailable("RunRepair"); }
int GuiWizard::RunUninstall() { return NotAvailable("RunUninstall"); }
int GuiWizard::RunControlPanel() { return NotAvailable("RunControlPanel"); }
int GuiWizard::RunChange() { return NotAvailable("RunChange"); }
int GuiWizard::RunDefinitionsUpdate() { return NotAvailable("RunDefinitionsUpdate"); }
int GuiWizard::RunFinishing() { return NotAvailable("RunFinishing"); }
int GuiWizard::ApplySilentOffers(plx::offering::ProductManager*, const wchar_t*) {
  return NotAvailable("ApplySilentOffers");
}
bool GuiWizard::InstallOfferedProducts(std::uint32_t) {
  NotAvailable("InstallOfferedProducts");
  return false;
}

}  // namespace plx::mervik
