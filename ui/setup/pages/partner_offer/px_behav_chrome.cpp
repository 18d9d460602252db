// Page 12: the partner's browser alone, as an installation (optionally as the default browser) or as a
// renewed try.
#include "offers/products/product.h"
#include "ui/setup/pages/partner_offer/partner_choices.h"
#include "ui/setup/pages/partner_offer/partner_hosts.h"
#include "ui/setup/pages/partner_offer/px_behav_partner.h"

namespace {

namespace partner = plx::setup_partner;

}  // namespace

PxBehav_Chrome::PxBehav_Chrome()
    : PxBehav_Setup("PxBehav_Chrome", kSubscription), browser_(partner::OfferedProduct(partner::kBrowserProduct)) {
  // A base class member, so it is set in the body and not in the initialiser list.
  has_language_list_ = false;
}

PxBehav_Chrome::~PxBehav_Chrome() = default;

void PxBehav_Chrome::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!IsAttached() || !browser_) return;
  // An installation offer takes precedence: a product with both flags set shows the installation
  // block and not the renewed try. With neither flag no offer block is revealed here.
  if (browser_->offered) {
    ShowElement("chrome_offer", true);
    // The state doubles as the choice: 0 is declined, 1 is install, 2 is install as the default
    // browser. State 1 ticks the first box alone and state 2 ticks both.
    partner::CheckBox(*this, "chrome_install", browser_->state > 0);
    partner::CheckBox(*this, "chrome_default", browser_->state == 2);
    ShowElement("chrome_default", !partner::ShortBrowserOffer());
    ShowElement("chrome_txt1", true);
  } else if (browser_->try_offer) {
    ShowElement("chrome_relaunch_offer", true);
    partner::CheckBox(*this, "chrome_try", browser_->state > 0);
    ShowElement("chrome_txt5", true);
  }
}

// The report comes before the base lets go of the page. It is sent even when the user touched
// nothing, and then carries the state the product came with.
void PxBehav_Chrome::detached(HELEMENT element) {
  partner::ReportChoices({browser_.get()});
  PxBehav_Setup::detached(element);
}

// Labels the installation and the renewed try alike; attached then reveals the block that applies.
void PxBehav_Chrome::init() {
  PxBehav_Setup::init();
  SetElementIds("chrome_txt1", 2403);
  SetElementIds("chrome_txt5", 2408);
  SetElementIds("chrome_txt2", 2404);
  SetElementIds("chrome_txt3", 2405);
  SetElementIds("chrome_txt4", 2406);
  SetElementIds("chrome_install", 2400);
  SetElementIds("chrome_default", 2401);
  SetElementIds("chrome_try", 2407);
  SetElementIds("chrome_text", 2402);
  SetElementIds("chrome_and", 2503);
  SetElementIds("chrome_terms", 2502);
  SetElementIds("chrome_priv_policy", 2504);
}

bool PxBehav_Chrome::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  if (id == L"chrome_install" || id == L"chrome_default") {
    if (!browser_) return false;
    // The two boxes make one choice, so a click on either recomputes it from both: install with
    // default gives 2, install alone gives 1, and no install gives 0.
    std::int32_t choice = 0;
    if (partner::IsBoxChecked(*this, "chrome_install")) {
      choice = partner::IsBoxChecked(*this, "chrome_default") ? 2 : 1;
    } else {
      // The default box means nothing without an installation. Ticking it alone is therefore
      // undone here, and the stored choice is 0.
      partner::CheckBox(*this, "chrome_default", false);
    }
    partner::StoreChoice(*browser_, choice);
    return false;
  }
  if (id == L"chrome_try") {
    // A renewed try has no default-browser variant, so its choice is 1 or 0, never 2.
    if (browser_) partner::StoreChoice(*browser_, partner::IsBoxChecked(*this, "chrome_try") ? 1 : 0);
    return false;
  }
  if (id == L"chrome_terms") {
    partner::OpenLocalizedPage(plx::setup_pages::kBrowserTermsTemplate);
    return false;
  }
  if (id == L"chrome_priv_policy") {
    partner::OpenPage(plx::setup_pages::kBrowserPrivacyUrl);
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}
