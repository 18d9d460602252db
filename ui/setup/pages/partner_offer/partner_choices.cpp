// The partner offer pages' shared parts: products, check boxes, choices and their events, partner links.
#include "ui/setup/pages/partner_offer/partner_choices.h"

#include "base/environment/os_version.h"
#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "telemetry/installer/events/installer_events.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/pages/groups/control_values.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/services/gui_services.h"

namespace plx::setup_partner {

namespace {

// These are full Windows language ids, not primary languages: German for Germany matches, while
// Austrian German (3079) would not.
constexpr std::uint16_t kGerman = 1031;
constexpr std::uint16_t kFrench = 1036;

}  // namespace

// The caller shares ownership of the product. An empty result is an ordinary case, so the pages
// test their pointer before each use.
std::shared_ptr<plx::offering::Product> OfferedProduct(std::int32_t id) {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  if (!storage || !storage->offer_manager) return nullptr;
  return storage->offer_manager->GetProduct(id);
}

bool IsBoxChecked(const PxBehav_Setup& page, const char* id) { return plx::setup_groups::IsChecked(page.FindElement(id)); }

void CheckBox(const PxBehav_Setup& page, const char* id, bool checked) {
  if (HELEMENT box = page.FindElement(id)) {
    plx::setup_groups::SetChecked(box, checked);
    HTMLayoutUpdateElement(box, TRUE);
  }
}

void StoreChoice(plx::offering::Product& product, std::int32_t choice) {
  // The state is written before the report, because the event is given the product itself and not
  // the choice.
  product.state = choice;
  ReportGuiEvent(kGuiEventOffer, &product);
}

void ReportChoices(std::initializer_list<const plx::offering::Product*> products) {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  for (const plx::offering::Product* product : products) {
    if (!product) continue;
    // Reads the state at the moment of the call, so a page has to call this after the user's last
    // change. Nothing is sent without setup data or when no event is made for the product.
    const auto event = plx::antivirus::events::MakeOfferResultEvent(product->id(), product->state);
    if (event && storage) storage->SendEvent(event);
  }
}

bool ShortBrowserOffer() {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  // Without setup data the language is 0, which matches neither constant, so the Windows version
  // alone decides. On Windows 8.1, 1031 gives true and 1033 gives false.
  const std::uint16_t language = storage ? storage->language : 0;
  return plx::environment::os_version::is_windows10_build_or_later(0) || language == kGerman || language == kFrench;
}

// Does nothing while there is no current setup application, and the caller is not told.
void OpenLocalizedPage(const wchar_t* pattern) {
  if (SetupApp* app = SetupApp::Current()) app->OpenLocalizedUrl(pattern, false);
}

void OpenPage(const wchar_t* url) {
  if (SetupApp* app = SetupApp::Current()) app->OpenUrl(url);
}

}  // namespace plx::setup_partner
