// What the three partner offer pages share: their products taken from the run's offers, the check boxes they
// read and set, the user's choice stored and reported, the choices reported on leaving, the browser label
// rule and the partner's pages opened in the user's browser.
//
// Threading: GUI thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/htmlayout.h"

namespace plx::offering {
class Product;
}  // namespace plx::offering
class PxBehav_Setup;

namespace plx::setup_partner {

inline constexpr std::int32_t kBrowserProduct = 1;
inline constexpr std::int32_t kToolbarProduct = 3;

// The product `id` of the run's offers; empty without offers or without that product.
std::shared_ptr<plx::offering::Product> OfferedProduct(std::int32_t id);

// The page's check box reads as checked (false without it).
bool IsBoxChecked(const PxBehav_Setup& page, const char* id);
// Sets the check box's state (nothing without it).
void CheckBox(const PxBehav_Setup& page, const char* id, bool checked);

// Stores `choice` in the product and reports it as the page's offer event.
void StoreChoice(plx::offering::Product& product, std::int32_t choice);
// Sends the choice event of each product given (null ones are skipped) to the run's event manager.
void ReportChoices(std::initializer_list<const plx::offering::Product*> products);

// The browser's check box says "also install" (and the default-browser box is hidden) on Windows 10 and
// later, and in German and French.
bool ShortBrowserOffer();

// Opens a partner page: a template through the localised opening (underscore locale), or an address as is.
void OpenLocalizedPage(const wchar_t* pattern);
void OpenPage(const wchar_t* url);

}  // namespace plx::setup_partner
