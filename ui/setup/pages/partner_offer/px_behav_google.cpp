// Page 11: the partner's browser (an installation or a renewed try) and toolbar offered together.
#include "offers/products/product.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/pages/partner_offer/partner_choices.h"
#include "ui/setup/pages/partner_offer/partner_hosts.h"
#include "ui/setup/pages/partner_offer/px_behav_partner.h"

namespace {

namespace partner = plx::setup_partner;

// The help address of the page: action 2, element 296.
constexpr int kHelpAction = 2;
constexpr int kHelpElement = 296;

}  // namespace

// The two lookups are independent: either product may be missing, and the rest of the page still
// works with the other.
PxBehav_Google::PxBehav_Google()
    : PxBehav_Setup("PxBehav_Google", kSubscription),
      browser_(partner::OfferedProduct(partner::kBrowserProduct)),
      toolbar_(partner::OfferedProduct(partner::kToolbarProduct)) {
  has_language_list_ = false;
}

PxBehav_Google::~PxBehav_Google() = default;

void PxBehav_Google::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!IsAttached()) return;
  if (browser_) {
    const bool accepted = browser_->state > 0;
    // Unlike PxBehav_Chrome, this page tests the renewed try first and does not look at `offered`:
    // a browser product without try_offer counts as an installation.
    if (browser_->try_offer) {
      partner::CheckBox(*this, "chrome_try", accepted);
      ShowElement("chrome_try", true);
      ShowElement("google_txt5", true);
    } else {
      partner::CheckBox(*this, "google_chrome_install", accepted);
      ShowElement("google_chrome_install", true);
      ShowElement("google_txt2", true);
    }
  }
  // Just the tick is set here; unlike the browser's boxes, the toolbar's box is not switched to
  // visible.
  if (toolbar_) partner::CheckBox(*this, "google_toolbar_install", toolbar_->state > 0);
}

void PxBehav_Google::detached(HELEMENT element) {
  // Both final states are reported while the page still holds its products. A missing one is a
  // null pointer, which ReportChoices skips.
  partner::ReportChoices({browser_.get(), toolbar_.get()});
  PxBehav_Setup::detached(element);
}

void PxBehav_Google::init() {
  PxBehav_Setup::init();
  SetElementIds("google_txt1", 2200);
  SetElementIds("google_txt2", 2201);
  SetElementIds("google_txt5", 2408);
  SetElementIds("google_txt3", 2202);
  SetElementIds("google_txt4", 2203);
  SetElementIds("chrome_try", 2407);
  // The short label is the same string that page 12 uses for its installation box.
  SetElementIds("google_chrome_install", partner::ShortBrowserOffer() ? 2400 : 2204);
  SetElementIds("google_toolbar_install", 2205);
  SetElementIds("learn_more", 2208);
  SetElementIds("google_text", 2206);
  SetElementIds("google_terms", 2207);
}

bool PxBehav_Google::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  if (id == L"google_chrome_install" || id == L"chrome_try") {
    // Command ids arrive as wide text while elements are looked up by narrow names, hence the
    // mapping to a literal.
    const bool checked = partner::IsBoxChecked(*this, id == L"chrome_try" ? "chrome_try" : "google_chrome_install");
    // A ticked renewed try stores 1 and a ticked installation stores 2, the value that
    // PxBehav_Chrome uses for an installation as the default browser. An unticked box stores 0 in
    // both cases.
    if (browser_) partner::StoreChoice(*browser_, checked ? (id == L"chrome_try" ? 1 : 2) : 0);
    return false;
  }
  if (id == L"google_toolbar_install") {
    if (toolbar_) partner::StoreChoice(*toolbar_, partner::IsBoxChecked(*this, "google_toolbar_install") ? 1 : 0);
    return false;
  }
  if (id == L"google_terms") {
    partner::OpenLocalizedPage(plx::setup_pages::kPartnerTermsTemplate);
    return false;
  }
  if (id == L"learn_more") {
    // The address is built at the click. The temporary string lives until OpenPage returns, so the
    // called code must not keep the pointer.
    partner::OpenPage(BuildIpmUrl(kHelpAction, kHelpElement).c_str());
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}
