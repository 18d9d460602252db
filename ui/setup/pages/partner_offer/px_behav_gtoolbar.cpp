// Page 13: the partner's toolbar alone.
#include <string>

#include "offers/products/product.h"
#include "ui/setup/pages/partner_offer/partner_choices.h"
#include "ui/setup/pages/partner_offer/partner_hosts.h"
#include "ui/setup/pages/partner_offer/px_behav_partner.h"

namespace {

namespace partner = plx::setup_partner;

}  // namespace

PxBehav_Gtoolbar::PxBehav_Gtoolbar()
    : PxBehav_Setup("PxBehav_Gtoolbar", kSubscription), toolbar_(partner::OfferedProduct(partner::kToolbarProduct)) {
  has_language_list_ = false;
}

PxBehav_Gtoolbar::~PxBehav_Gtoolbar() = default;

void PxBehav_Gtoolbar::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  // Without a toolbar product the box keeps the state the page gave it, and clicks on it are not
  // stored.
  if (IsAttached() && toolbar_) partner::CheckBox(*this, "gtoolbar_install", toolbar_->state > 0);
}

void PxBehav_Gtoolbar::detached(HELEMENT element) {
  // Reports the final state before the base detaches, whether or not the box was ever clicked.
  partner::ReportChoices({toolbar_.get()});
  PxBehav_Setup::detached(element);
}

void PxBehav_Gtoolbar::init() {
  PxBehav_Setup::init();
  // A table, because the string ids do not follow the element numbers: "gtoolbar_txt1" gets 2505,
  // "gtoolbar_txt2" gets 2509 and "gtoolbar_txt3" gets 2506. The order here decides which text
  // lands where.
  const UINT texts[] = {2505, 2509, 2506, 2507, 2508};
  // The bound repeats the table's length, so a text added to the table needs a larger bound as
  // well.
  for (int at = 0; at < 5; ++at) SetElementIds(("gtoolbar_txt" + std::to_string(at + 1)).c_str(), texts[at]);
  SetElementIds("gtoolbar_install", 2500);
  SetElementIds("gtoolbar_text", 2501);
  SetElementIds("gtoolbar_and", 2503);
  SetElementIds("gtoolbar_terms", 2502);
  SetElementIds("gtoolbar_priv_policy", 2504);
}

bool PxBehav_Gtoolbar::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  if (id == L"gtoolbar_install") {
    // The toolbar has no variants: 1 accepts it and 0 declines it. The state is read back from the
    // element instead of being toggled, so the product follows what the page shows.
    if (toolbar_) partner::StoreChoice(*toolbar_, partner::IsBoxChecked(*this, "gtoolbar_install") ? 1 : 0);
    return false;
  }
  if (id == L"gtoolbar_terms") {
    partner::OpenLocalizedPage(plx::setup_pages::kToolbarTermsTemplate);
    return false;
  }
  // The toolbar has no privacy address of its own and opens the one the browser page uses.
  if (id == L"gtoolbar_priv_policy") {
    partner::OpenPage(plx::setup_pages::kBrowserPrivacyUrl);
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}
