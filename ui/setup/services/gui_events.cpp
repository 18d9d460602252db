// The GUI analytics event of the page on screen: which builder runs for which kind, what it is given, and the
// installation's own event after a successful installation's result page.
#include <memory>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_messages.h"
#include "offers/ga_installation.h"
#include "offers/local_storage.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

using plx::event_manager::IEvent;

std::int32_t CurrentSetupPage() {
  const SetupApp* app = SetupApp::Current();
  const SetupWnd* window = app ? app->MainWindow() : nullptr;
  return window ? window->CurrentPage() : plx::mervik::kPageNone;
}

// The language dialog's hits are screen hits of their own third type number.
std::shared_ptr<IEvent> WithThird(std::shared_ptr<IEvent> event, std::int32_t third) {
  if (event) {
    plx::event_manager::EventType type = event->GetType();
    type.third = third;
    event->SetType(type);
  }
  return event;
}

std::shared_ptr<IEvent> BuildGuiEvent(int kind, const void* argument, std::int32_t page, const LocalStorage& store) {
  switch (kind) {
    case kGuiEventPageHit: return plx::mervik::CreateGaInstallationHit(page, store);
    case kGuiEventLanguageOpened: return WithThird(plx::mervik::CreateGaHitBase(page, store), 2);
    case kGuiEventLanguageShown: {
      std::shared_ptr<IEvent> event = WithThird(plx::mervik::CreateGaPageHit(page, store), 3);
      if (event)
        event->GetCustomParams()[L"ScreenName"] =
            plx::event_manager::CustomParamValue{plx::event_manager::CustomParamType::String, L"langsel", 0, {}};
      return event;
    }
    case kGuiEventLanguageLeft: return WithThird(plx::mervik::CreateGaHitBase(page, store), 4);
    case kGuiEventLanguageChosen: return WithThird(plx::mervik::CreateGaHitBase(page, store), 5);
    case kGuiEventOffer: {
      const auto* product = static_cast<const plx::offering::Product*>(argument);
      return product ? plx::mervik::CreateGaOfferEvent(page, *product, store) : nullptr;
    }
    case kGuiEventComponent: {
      const auto* text = static_cast<const wchar_t*>(argument);
      return plx::mervik::CreateGaComponentEvent(page, text ? text : L"", store);
    }
    case kGuiEventWindowClosed: return plx::mervik::CreateGaWizardEvent(page, store);
    default: return nullptr;
  }
}

}  // namespace

void ReportGuiEvent(int kind, const void* argument) {
  LocalStorage* store = plx::mervik::SharedSetupData();
  if (!store || !store->GetEventManager()) return;
  const std::int32_t page = CurrentSetupPage();
  if (std::shared_ptr<IEvent> event = BuildGuiEvent(kind, argument, page, *store)) store->SendEvent(event);
  const bool installed = store->install_type == 1 && !store->result_failed;
  if (kind == kGuiEventPageHit && installed && page == plx::mervik::kPageOutro) {
    if (std::shared_ptr<IEvent> event = plx::mervik::CreateGaInstallationEvent(plx::mervik::kPageOutro, *store))
      store->SendEvent(event);
  }
}
