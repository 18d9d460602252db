// The short flows (the progress page, one operation and the outro), the removal tool's wizard, the outro
// page with its result texts, and the offers' steps that the offers subsystem completes.
#include <cstdint>

#include "engine/gui/flows/flow_walk.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_wizard.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

using flows::FlowWalk;
using Move = FlowWalk::Move;

using Operation = int (ISetupGuiWizard::*)(LocalStorage*, GuiWizard*);
enum class Outro { always, unless_done };

// The result page's title for an operation kind.
std::uint32_t OutroTitle(std::int32_t kind) {
  switch (kind) {
    case 2: return 10019;  // "Update finished"
    case 4: return 10020;  // "Repair finished"
    case 5: return 10021;  // "Uninstall finished"
    default: return 10018;  // "Setup finished"
  }
}

// The result page's text for an operation kind and outcome; 0 where none fits.
std::uint32_t OutroText(std::int32_t kind, bool failed) {
  if (failed) {
    switch (kind) {
      case 2:
      case 3: return 10023;
      case 4: return 10124;
      case 5: return 10024;
      default: return 10022;
    }
  }
  switch (kind) {
    case 1: return 10068;
    case 2:
    case 3: return 10026;
    case 4: return 10123;
    case 5: return 10025;
    default: return 0;
  }
}

// The consent where asked for (refused: 2), the progress page, `operation`, and the outro.
int RunOperation(GuiWizard& host, ISetupGuiWizard* wizard, bool consent, Operation operation, Outro outro) {
  if (!wizard) return flows::kResultUnset;
  if (consent && !host.ConfirmProtectedAreaEntry()) return flows::kResultCancelled;
  host.ShowProgressPage(false);
  const int result = (wizard->*operation)(host.storage(), &host);
  if (outro == Outro::always || result != flows::kResultDone) host.ShowOutro();
  return result;
}

// A flow that needs the GUI and starts with no failure and no restart marked.
bool BeginMarkedFlow(GuiWizard& host, ISetupGuiWizard* wizard) {
  if (!host.IsGuiRunning(true) || !wizard) return false;
  host.storage()->result_failed = false;
  host.storage()->result_kind = 1;
  return true;
}

// The end of a marked flow: done and cancelled return as they are; a failure is marked and shown.
int EndMarkedFlow(GuiWizard& host, int result) {
  if (result == flows::kResultDone || result == flows::kResultCancelled) return result;
  host.storage()->result_failed = true;
  host.ShowOutro();
  return result;
}

}  // namespace

std::int32_t GuiWizard::ShowOutro() {
  if (!IsGuiRunning(true)) return kGuiNoAnswer;
  LocalStorage& store = *storage_;
  if (store.result_title_id == 0) store.result_title_id = OutroTitle(store.install_type);
  if (store.result_text_id == 0) store.result_text_id = OutroText(store.install_type, store.result_failed);
  return SetupGuiShowPage(kPageOutro);
}

int GuiWizard::RunChange(ISetupGuiWizard* wizard) {
  if (!wizard) return flows::kResultUnset;
  if (!ConfirmProtectedAreaEntry()) return flows::kResultCancelled;
  ShowProgressPage(false);
  int result = wizard->SgwPreChange(storage_, this);
  if (result == flows::kResultDone) result = wizard->SgwChange(storage_, this);
  ShowOutro();
  return result;
}

int GuiWizard::RunUpdate(ISetupGuiWizard* wizard) {
  return RunOperation(*this, wizard, true, &ISetupGuiWizard::SgwUpdate, Outro::unless_done);
}

int GuiWizard::RunRepair(ISetupGuiWizard* wizard) {
  return RunOperation(*this, wizard, true, &ISetupGuiWizard::SgwRepair, Outro::unless_done);
}

int GuiWizard::RunUpdateWithoutConsent(ISetupGuiWizard* wizard) {
  return RunOperation(*this, wizard, false, &ISetupGuiWizard::SgwUpdate, Outro::always);
}

int GuiWizard::RunRepairWithoutConsent(ISetupGuiWizard* wizard) {
  return RunOperation(*this, wizard, false, &ISetupGuiWizard::SgwRepair, Outro::always);
}

int GuiWizard::RunSfxSetupUpdate(ISetupGuiWizard* wizard) {
  if (!BeginMarkedFlow(*this, wizard)) return flows::kResultUnset;
  if (storage_->debug) ShowProgressPage(false);
  return EndMarkedFlow(*this, wizard->SgwSfxSetupUpdate(storage_, this));
}

int GuiWizard::RunFinishing(ISetupGuiWizard* wizard) {
  if (!BeginMarkedFlow(*this, wizard)) return flows::kResultUnset;
  const int prepared = wizard->SgwPreFinishing(storage_, this);
  if (prepared != flows::kResultDone) return prepared;
  ShowProgressPage(false);
  return EndMarkedFlow(*this, wizard->SgwFinishing(storage_, this));
}

int GuiWizard::RunDefinitionsUpdate(ISetupGuiWizard* wizard) {
  if (!BeginMarkedFlow(*this, wizard)) return flows::kResultUnset;
  ShowProgressPage(false);
  const int result = wizard->SgwUpdateVps(storage_, this);
  ShowOutro();
  return result;
}

int GuiWizard::RunClear(ISetupGuiWizard* wizard) {
  if (!wizard) return flows::kResultUnset;
  storage_->result_failed = true;
  storage_->result_kind = 1;
  FlowWalk walk(*this, {{kPageClear, flows::kStepRun}, {flows::kStepRun, flows::kStepEnd}}, kPageClear);
  for (;;) {
    switch (walk.state) {
      case kPageClear: {
        const Move move = walk.ShowPage(kPageClear);
        if (move == Move::cancelled) return walk.result;
        if (move != Move::next) break;
        // Safe mode asks no consent.
        if (GetSystemMetrics(SM_CLEANBOOT) == 0 && !ConfirmUninstall()) return flows::kResultCancelled;
        walk.state = walk.NextOf(kPageClear);
        break;
      }
      case flows::kStepRun:
        ShowProgressPage(false);
        walk.result = wizard->SgwSfxClear(storage_, this);
        // The operation marks only its failures: the mark set at the start must not outlive a success.
        if (walk.result == flows::kResultDone) storage_->result_failed = false;
        walk.PushAndGo(flows::kStepEnd);
        break;
      default:
        ShowOutro();
        return walk.result;
    }
  }
}

void GuiWizard::SendOfferEvent(plx::offering::ProductManager* offers, const wchar_t* forced) {
  // The offer decision of the silent installation, for the offers it was meant for.
  if (offers) SetupGuiOfferEvent(offers->GetOffersContext(), forced);
}

}  // namespace plx::mervik
