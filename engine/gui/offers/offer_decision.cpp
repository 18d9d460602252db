// The offer decision: which of the offered products may be offered in this run, recorded in the products
// and reported as offer events; and the reset of the products' decisions before it.
#include <array>
#include <cstdint>
#include <memory>

#include "base/log/front_end.h"
#include "engine/gui/gui_globals.h"
#include "engine/gui/offers/offer_events.h"
#include "engine/gui/offers/setup_gui_offers.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "offers/products/google_chrome.h"
#include "offers/products/google_toolbar.h"
#include "offers/products/kelvane.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("offers", "0E6F4A93", __LINE__);

constexpr wchar_t kProgramPart[] = L"program";
constexpr wchar_t kKelvaneComponent[] = L"qis_cmp_kelvane";
constexpr std::int32_t kUpdateOperation = 2;

// The forced-offer words that suppress each product: a run forced to one offer shows no other.
bool SuppressedBy(std::int32_t id, const wchar_t* forced) {
  if (!forced) return false;
  std::array<const wchar_t*, 2> words{};
  switch (id) {
    case offering::GoogleChrome::kId: words = {L"gtoolbar", L"kv"}; break;
    case offering::GoogleToolbar::kId: words = {L"chrome", L"kv"}; break;
    case offering::Kelvane::kId: words = {L"chrome", L"gtoolbar"}; break;
    default: return false;
  }
  for (const wchar_t* word : words) {
    if (platform::iequals(forced, word)) return true;
  }
  return false;
}

const LocalStorage::OfferOptions* OptionsOf(const LocalStorage& storage, offering::Product& product) {
  const auto found = storage.offer_options.find(product.GetName());
  return found == storage.offer_options.end() ? nullptr : &found->second;
}

// The offer check of a product not suppressed: a cached result counts as not offerable again.
bool FreshCheckOffers(offering::Product& product, DWORD& code) {
  if (product.check_ran) {
    code = static_cast<DWORD>(product.reasons);
    return false;
  }
  return product.CheckInstall(&code, &offering::RunPlain);
}

// Products 1 and 3: the offer check, else the reactivation check; true when either offers it.
bool DecidePartner(LocalStorage& storage, offering::Product& product, const wchar_t* forced) {
  const LocalStorage::OfferOptions* options = OptionsOf(storage, product);
  if (!options || options->show_in_intro <= 0) return false;
  DWORD code = 0;
  const bool suppressed = SuppressedBy(product.id(), forced);
  const bool offerable = !suppressed && FreshCheckOffers(product, code);
  if (offerable) {
    product.offered = true;
  } else if (!suppressed && options->use_try_offer) {
    DWORD try_code = 0;
    if (product.CheckTry(&try_code, &offering::RunPlain)) product.try_offer = true;
  }
  offer_events::SendCheck(storage, product.id(), static_cast<std::int32_t>(code), product.offered, product.try_offer);
  return product.offered || product.try_offer;
}

void SelectKelvane(LocalStorage& storage, LocalStorage::GroupMaps& maps) {
  const auto program = maps.find(kProgramPart);
  if (program == maps.end() || !storage.notify) return;
  storage.notify->SgnRefreshObjectMap(program->second, kProgramPart, kKelvaneComponent, true, true);
}

// Product 4, the maker's browser: with "ShowInIntro" 3 only where the partner's browser cannot be offered.
bool DecideKelvane(LocalStorage& storage, offering::Product& kelvane, offering::Product* chrome,
                   const wchar_t* forced) {
  const LocalStorage::OfferOptions* options = OptionsOf(storage, kelvane);
  const std::int32_t show = options ? options->show_in_intro : 0;
  bool eligible = show == 1 || show == 2;
  if (show == 3 && chrome) {
    DWORD code = 0;
    eligible = !chrome->CheckInstall(&code, &offering::RunPlain);
  }
  if (!eligible) return false;
  DWORD code = 0;
  if (!SuppressedBy(kelvane.id(), forced) && FreshCheckOffers(kelvane, code)) {
    kelvane.offered = true;
    SelectKelvane(storage, storage.selected_groups);
    SelectKelvane(storage, storage.initial_selected_groups);
    return true;
  }
  if (kelvane.CheckPresence(nullptr)) offer_events::SendCheck(storage, kelvane.id(), 0, false, false);
  return false;
}

}  // namespace

void ResetOfferProducts(bool reset) {
  LocalStorage* storage = SharedSetupData();
  if (!storage || !storage->offer_manager) return;
  for (const std::int32_t id : {offering::GoogleChrome::kId, offering::GoogleToolbar::kId, offering::Kelvane::kId}) {
    const std::shared_ptr<offering::Product> product = storage->offer_manager->GetProduct(id);
    if (!product) continue;
    if (reset) {
      product->check_ran = false;
      product->reasons = -1;
      product->install_return = -1;
      product->offered = false;
      product->try_offer = false;
      product->install_tried = false;
    }
    product->install_kind = storage->install_type == kUpdateOperation ? 2 : 1;
  }
}

bool SetupGuiOfferEvent(std::uint32_t offers_context, const wchar_t* forced) {
  LocalStorage* storage = SharedSetupData();
  if (!storage || !storage->offer_manager || storage->offer_manager->GetOffersContext() != offers_context) return false;
  ResetOfferProducts(true);
  const offering::ProductManager& manager = *storage->offer_manager;
  const std::shared_ptr<offering::Product> chrome = manager.GetProduct(offering::GoogleChrome::kId);
  const std::shared_ptr<offering::Product> toolbar = manager.GetProduct(offering::GoogleToolbar::kId);
  const std::shared_ptr<offering::Product> kelvane = manager.GetProduct(offering::Kelvane::kId);

  offer_events::StartSession(*storage);
  bool result = false;
  for (offering::Product* product : {chrome.get(), toolbar.get()}) {
    if (product && DecidePartner(*storage, *product, forced)) result = true;
  }
  if (kelvane && DecideKelvane(*storage, *kelvane, chrome.get(), forced)) result = true;
  log::Info(kSite, L"The offer decision{} offers {}.", forced ? L" (forced '" + std::wstring(forced) + L"')" : L"",
            result ? L"something" : L"nothing");
  return result;
}

}  // namespace plx::mervik
