// The address's keys of the offered products: which of the maker's products the machine has, the browser
// offer's state and re-offer codes, and whether the search bar product is present.
#include <exception>

#include "offers/installed_products.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "offers/products/google_chrome.h"
#include "offers/products/kelvane.h"
#include "ui/setup/ipm/ipm_keys.h"

namespace ipm {

namespace {

std::int32_t BrowserState(plx::offering::Product& browser) {
  if (browser.try_offer) return browser.state != 0 ? 1 : 0;
  bool installed_by_us = false;
  if (browser.CheckPresence(&installed_by_us)) return 5 + (installed_by_us ? 1 : 0);
  if (browser.offered) return browser.state != 0 ? 4 : 5;
  return 0;
}

std::int32_t BrowserReoffer(plx::offering::Product& browser) {
  if (browser.CheckTry(nullptr, plx::offering::RunPlain)) return 2;
  if (browser.CheckInstall(nullptr, plx::offering::RunPlain)) return 1;
  return 0;
}

}  // namespace

std::optional<std::wstring> InstalledProductFlags(const LocalStorage& storage) {
  const plx::offering::ProductManager* offers = storage.offer_manager.get();
  if (!offers || !offers->remote_offer()) return std::nullopt;
  wchar_t flags[260] = {};
  try {
    if (!plx::offering::DetectInstalledProducts(flags, offers)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;  // a service manager that cannot answer: the key is left out
  }
  return std::wstring(flags);
}

std::optional<BrowserOfferCodes> BrowserOffer(const LocalStorage& storage) {
  if (!storage.offer_manager) return std::nullopt;
  const std::shared_ptr<plx::offering::Product> browser = storage.offer_manager->GetProduct(plx::offering::GoogleChrome::kId);
  if (!browser) return BrowserOfferCodes{5, 0};
  return BrowserOfferCodes{BrowserState(*browser), BrowserReoffer(*browser)};
}

bool SearchBarPresent(const LocalStorage& storage) {
  if (!storage.offer_manager) return false;
  const std::shared_ptr<plx::offering::Product> product = storage.offer_manager->GetProduct(plx::offering::Kelvane::kId);
  return product && product->CheckPresence(nullptr);
}

}  // namespace ipm
