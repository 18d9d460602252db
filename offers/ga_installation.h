// The installer's web-analytics hits: events of type 1.2.x whose custom parameters carry the dimensions and
// metrics that the installer's translator (telemetry/installer/ga_translator.h) turns into hit texts. The
// builders read the setup data and send nothing; third numbers 1 page view, 6 offer, 7 component, 8
// installation or uninstallation, 9 wizard cancelled. Pages: 1 intro, 2 compatibility, 3 result, 4 action
// choice, 5 components, 6 progress, 8 uninstall, 9 partner browser offer.
//
// Threading: the caller's thread (the GUI's or the engine's main thread); the setup data is read without a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "telemetry/events/event_manager.h"

class LocalStorage;
namespace plx::offering {
class Product;
}  // namespace plx::offering

namespace plx::mervik {

inline constexpr std::int32_t kGaPageIntro = 1;
inline constexpr std::int32_t kGaPageCompatibility = 2;
inline constexpr std::int32_t kGaPageResult = 3;
inline constexpr std::int32_t kGaPageAction = 4;
inline constexpr std::int32_t kGaPageComponents = 5;
inline constexpr std::int32_t kGaPageProgress = 6;
inline constexpr std::int32_t kGaPageUninstall = 8;
inline constexpr std::int32_t kGaPageBrowserOffer = 9;

// The common dimensions; third type number 0 (the caller sets it).
std::shared_ptr<event_manager::IEvent> CreateGaHitBase(std::int32_t page, const LocalStorage& store);
// The common and the page-view dimensions.
std::shared_ptr<event_manager::IEvent> CreateGaPageHit(std::int32_t page, const LocalStorage& store);
std::shared_ptr<event_manager::IEvent> CreateGaInstallationHit(std::int32_t page, const LocalStorage& store);
std::shared_ptr<event_manager::IEvent> CreateGaInstallationEvent(std::int32_t page, const LocalStorage& store);
// `store`: the setup data the GUI runs on.
std::shared_ptr<event_manager::IEvent> CreateGaOfferEvent(std::int32_t page, const offering::Product& product,
                                                         const LocalStorage& store);
std::shared_ptr<event_manager::IEvent> CreateGaComponentEvent(std::int32_t page, const std::wstring& component,
                                                             const LocalStorage& store);
std::shared_ptr<event_manager::IEvent> CreateGaWizardEvent(std::int32_t page, const LocalStorage& store);

std::wstring GetGaPageName(std::int32_t page, const LocalStorage& store);
// (status, label): status 0 and an empty label when the page shows no offer of Chrome or Toolbar.
std::pair<std::int32_t, std::wstring> GetGaOfferStatus(std::int32_t page, const LocalStorage& store);
// Whole days between this build and now.
std::int64_t GetInstallerAgeDays();

namespace detail {
// Whole days from `start` (100-ns ticks since 1970 UTC) to the machine's now, both divisions truncating.
std::int64_t DaysSince(std::int64_t start);
// The build instant in 100-ns ticks since 1970 UTC: the compiler's stamps read as local time, unless a test
// set one (0: the compiler's again).
std::int64_t BuildInstant();
void SetBuildInstantForTests(std::int64_t ticks);
}  // namespace detail

}  // namespace plx::mervik
