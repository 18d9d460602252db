// The remote offer page: the choice of the offer to fetch and its time limit, the maker's browser taken out of
// the selections, the wait for the offer document and the ways on.
#include "ui/setup/pages/remote_offer/px_behav_remote_offer.h"

#include <cstdint>
#include <memory>

#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "packages/descriptions/object_map.h"
#include "platform/htmlayout.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr std::int32_t kBrowserProduct = 1;
constexpr std::int32_t kOwnBrowserProduct = 4;
constexpr wchar_t kProgramPart[] = L"program";
constexpr wchar_t kOwnBrowserComponent[] = L"qis_cmp_kelvane";

// The offer's "ShowInIntroTimeout" (milliseconds), or -1 when config.def does not name the offer.
std::int32_t OfferTimeLimit(const LocalStorage& storage, const plx::offering::Product& product) {
  const auto options = storage.offer_options.find(product.GetName());
  return options == storage.offer_options.end() ? -1 : options->second.show_in_intro_timeout;
}

// Takes the maker's browser component out of the product's current and recommended selection.
void DeselectOwnBrowser(LocalStorage& storage) {
  if (!storage.notify) return;
  for (LocalStorage::GroupMaps* maps : {&storage.selected_groups, &storage.initial_selected_groups}) {
    plx::mervik::ObjectMap& map = maps->try_emplace(kProgramPart, false).first->second;
    storage.notify->SgnRefreshObjectMap(map, kProgramPart, kOwnBrowserComponent, false, true);
  }
}

}  // namespace

PxBehav_RemoteOffer::PxBehav_RemoteOffer() : PxBehav_Setup("PxBehav_RemoteOffer", kSubscription) {}

PxBehav_RemoteOffer::~PxBehav_RemoteOffer() = default;

void PxBehav_RemoteOffer::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!IsAttached()) return;
  if (HELEMENT frame = FindElement("dlg_frame")) {
    HTMLayoutSetStyleAttribute(frame, "margin", L"0");
    HTMLayoutUpdateElement(frame, TRUE);
  }

  LocalStorage* storage = Storage();
  const auto& offers = storage ? storage->offer_manager : nullptr;
  const std::shared_ptr<plx::offering::Product> browser = offers ? offers->GetProduct(kBrowserProduct) : nullptr;
  const std::shared_ptr<plx::offering::Product> own_browser = offers ? offers->GetProduct(kOwnBrowserProduct) : nullptr;
  std::int32_t time_limit = kDefaultTimeLimitMs;
  int offer_element = 0;
  if (browser) {
    const std::int32_t limit = OfferTimeLimit(*storage, *browser);
    time_limit = limit >= 0 ? limit : static_cast<std::int32_t>(kDefaultTimeLimitMs);
    if (browser->offered || browser->try_offer) offer_element = kOfferElement;
  }
  if (own_browser && offer_element == 0) {
    if (const std::int32_t limit = OfferTimeLimit(*storage, *own_browser); limit >= 0) time_limit = limit;
    if (own_browser->offered) offer_element = kOfferElement;
  }
  if (browser) browser->state = 0;
  if (own_browser) {
    own_browser->state = 0;
    DeselectOwnBrowser(*storage);
  }

  if (offer_element == 0) {
    LeavePage();
    return;
  }
  HTMLayoutSetTimerEx(element, static_cast<UINT>(time_limit), kTimeLimitTimerId);
  ShowElement("unlimited_progress", true);
  if (HELEMENT frame = FindElement("remote_offer"))
    HTMLayoutRequestElementData(frame, BuildIpmUrl(kOfferAction, offer_element).c_str(), HLRT_DATA_HTML, nullptr);
}

BOOL PxBehav_RemoteOffer::handle_timer(HELEMENT, HL_TIMER_PARAMS& params) {
  if (params.id == kTimeLimitTimerId) {
    ShowElement("unlimited_progress", false);
    LeavePage();
  }
  return FALSE;  // the timer stops
}

void PxBehav_RemoteOffer::OnDocumentLoaded(UINT uid, HWND window) {
  HELEMENT frame = FindElementById("remote_offer", window);
  HELEMENT document = nullptr;
  if (!frame || HTMLayoutGetNthChild(frame, 0, &document) != HL_OK || !document) return;
  HTMLayoutSetAttributeByName(document, "tabindex", L"-1");
  if (plx::ui::window::UidOf(document) != uid) return;
  if (HELEMENT bound = BoundElement()) HTMLayoutSetTimerEx(bound, 0, kTimeLimitTimerId);
  ShowElement("unlimited_progress", false);
  ShowElement("remote_offer", true);
  ShowElement("dlg_bottom", false);
}

bool PxBehav_RemoteOffer::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  if (id.empty()) return false;
  if (id == L"close") {
    if (HELEMENT bound = BoundElement()) HTMLayoutSetTimerEx(bound, 0, kTimeLimitTimerId);
    LeavePage();
    return true;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}

void PxBehav_RemoteOffer::LeavePage() {
  if (HELEMENT next = FindElement("next")) HTMLayoutPostEvent(next, BUTTON_CLICK, next, 0);
}
