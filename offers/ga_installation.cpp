// The installer's web-analytics hits (see ga_installation.h).
#include "offers/ga_installation.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "offers/products/product.h"
#include "packages/descriptions/object_map.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "services/compat/comp_checker.h"
#include "telemetry/installer/events/event_client.h"

namespace plx::mervik {

namespace {

using event_manager::CustomParams;
using event_manager::CustomParamType;
using event_manager::CustomParamValue;
using event_manager::IEvent;

constexpr std::int32_t kChrome = 1;
constexpr std::int32_t kToolbar = 3;
constexpr std::int32_t kInstall = 1, kUpdate = 2, kChange = 3, kRepair = 4, kUninstall = 5;
constexpr std::int64_t kTicksPerHour = 36'000'000'000;
constexpr std::int64_t kEpochTicks = 116'444'736'000'000'000;  // 1601 to 1970

std::atomic<std::int64_t> g_build_instant{0};

void Text(CustomParams& params, const wchar_t* name, std::wstring value) {
  params[name] = CustomParamValue{CustomParamType::String, std::move(value), 0, {}};
}
void Integer(CustomParams& params, const wchar_t* name, std::int64_t value) {
  params[name] = CustomParamValue{CustomParamType::Integer, {}, value, {}};
}

void SetThird(IEvent& event, std::int32_t third) {
  event_manager::EventType type = event.GetType();
  type.third = third;
  event.SetType(type);
}

std::shared_ptr<offering::Product> OfferProduct(const LocalStorage& store, std::int32_t id) {
  return store.offer_manager ? store.offer_manager->GetProduct(id) : nullptr;
}

bool IsOffered(const offering::Product* product) { return product && (product->offered || product->try_offer); }
bool IsAccepted(const offering::Product* product) { return product && product->state > 0; }

std::int64_t NowTicks() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return ((static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - kEpochTicks;
}

// __DATE__ ("Mmm dd yyyy") and __TIME__ ("hh:mm:ss") as local time.
std::int64_t CompilerBuildInstant() {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(__DATE__, "%3s %d %d", month, &day, &year) != 3 ||
      std::sscanf(__TIME__, "%d:%d:%d", &hour, &minute, &second) != 3) {
    return NowTicks();
  }
  const char* found = std::strstr(kMonths, month);
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(found ? (found - kMonths) / 3 + 1 : 1);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  FILETIME local_time{}, utc{};
  if (!SystemTimeToFileTime(&local, &local_time) || !LocalFileTimeToFileTime(&local_time, &utc)) return NowTicks();
  return ((static_cast<std::int64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime) - kEpochTicks;
}

bool IsSisterBrand() {
  try {
    return branding::GetThisBrand() == branding::Brand::xal;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

namespace {

// An event hit of the GUI: the common dimensions, `third`, its category and its action.
std::shared_ptr<IEvent> CreateGaActionEvent(std::int32_t page, const LocalStorage& store, std::int32_t third,
                                            const wchar_t* category, std::int64_t action) {
  std::shared_ptr<IEvent> event = CreateGaHitBase(page, store);
  SetThird(*event, third);
  CustomParams& params = event->GetCustomParams();
  Integer(params, L"HitType", 2);
  Text(params, L"EventCategory", category);
  Integer(params, L"EventAction", action);
  return event;
}

}  // namespace

namespace detail {

std::int64_t DaysSince(std::int64_t start) { return (NowTicks() - start) / kTicksPerHour / 24; }

std::int64_t BuildInstant() {
  const std::int64_t set = g_build_instant.load();
  return set != 0 ? set : CompilerBuildInstant();
}

void SetBuildInstantForTests(std::int64_t ticks) { g_build_instant.store(ticks); }

}  // namespace detail

std::int64_t GetInstallerAgeDays() { return detail::DaysSince(detail::BuildInstant()); }

std::wstring GetGaPageName(std::int32_t page, const LocalStorage& store) {
  switch (page) {
    case kGaPageIntro:
      return L"intro";
    case kGaPageCompatibility: {
      std::wstring name = L"compatibility";
      if (store.compatibility_checker) {
        for (const CompIssue& issue : store.compatibility_checker->GetIssues()) {
          name += L"-" + issue.code;
          if (!issue.title.empty()) name += L"(" + issue.title + L")";
        }
      }
      return name;
    }
    case kGaPageResult:
      if (store.install_type == kUninstall) return store.result_failed ? L"uninstall-fail" : L"uninstall-done";
      return store.result_failed ? L"outro-fail" : L"outro-ok";
    case kGaPageAction:
      switch (store.install_type) {
        case kUpdate: return L"action-update";
        case kChange: return L"action-change";
        case kRepair: return L"action-repair";
        default: return L"action-uninstall";
      }
    case kGaPageComponents:
      return L"components";
    case kGaPageProgress:
      return L"progress";
    case kGaPageUninstall:
      return L"uninstall";
    case kGaPageBrowserOffer:
      return L"chrome-offer";
    default:
      return {};
  }
}

std::pair<std::int32_t, std::wstring> GetGaOfferStatus(std::int32_t page, const LocalStorage& store) {
  const std::shared_ptr<offering::Product> chrome = OfferProduct(store, kChrome);
  const std::shared_ptr<offering::Product> toolbar = OfferProduct(store, kToolbar);
  const bool chrome_offered = chrome && chrome->offered, chrome_try = chrome && chrome->try_offer;
  const bool toolbar_offered = toolbar && toolbar->offered, toolbar_try = toolbar && toolbar->try_offer;
  std::wstring label;
  bool accepted = false;
  if (chrome_offered && toolbar_offered) {
    label = L"Combined";
    accepted = IsAccepted(chrome.get()) || IsAccepted(toolbar.get());
  } else if (chrome_try && toolbar_try) {
    label = L"CombinedTry";
    accepted = IsAccepted(chrome.get()) || IsAccepted(toolbar.get());
  } else if (chrome_offered) {
    label = L"Chrome";
    accepted = IsAccepted(chrome.get());
  } else if (chrome_try) {
    label = L"ChromeTry";
    accepted = IsAccepted(chrome.get());
  } else if (toolbar_offered) {
    label = L"Toolbar";
    accepted = IsAccepted(toolbar.get());
  } else {
    return {0, {}};
  }
  if (page == kGaPageBrowserOffer || (page == kGaPageIntro && store.offers_shown_on_intro)) return {1, label};
  if (page == kGaPageResult) return {accepted ? 2 : 3, label};
  return {0, {}};
}

std::shared_ptr<IEvent> CreateGaHitBase(std::int32_t page, const LocalStorage& store) {
  std::shared_ptr<IEvent> event = event_manager::NewEvent();
  event_manager::EventType type = event->GetType();
  type.first = 1;
  type.second = 2;
  event->SetType(type);
  CustomParams& params = event->GetCustomParams();
  Text(params, L"Midex", store.machine_id);
  Integer(params, L"UserLanguage", store.language);
  Text(params, L"DocumentTitle",
       store.install_type == kInstall ? L"Installation" : store.control_panel_start ? L"Uninstall" : L"");
  Text(params, L"ScreenName", GetGaPageName(page, store));
  Integer(params, L"ApplicationName", store.edition);
  const std::uint32_t version = store.install_type == kInstall ? store.latest_program_version : store.installed_version;
  Integer(params, L"ApplicationVersion", version);
  if (!store.cookie.empty()) Text(params, L"ApplicationInstallerId", store.cookie);
  Text(params, L"StandardGuid", store.installation_guid);
  Text(params, L"GaClientId", store.ga_client_id);
  return event;
}

std::shared_ptr<IEvent> CreateGaPageHit(std::int32_t page, const LocalStorage& store) {
  std::shared_ptr<IEvent> event = CreateGaHitBase(page, store);
  CustomParams& params = event->GetCustomParams();
  Integer(params, L"HitType", 1);
  if (store.install_type != kInstall) {
    Integer(params, L"DaysSinceInstallation", store.GetDaysSinceInstallation());
    return event;
  }
  if (const auto [status, label] = GetGaOfferStatus(page, store); !label.empty()) {
    Integer(params, L"InstallationOfferStatus", status);
    Text(params, L"InstallationOfferLabel", label);
  }
  Integer(params, L"InstallationType", store.express_install ? 2 : 1);
  Integer(params, L"InstallerType", store.online_installer ? 1 : 2);
  Integer(params, L"InstallerAge", GetInstallerAgeDays());
  const std::shared_ptr<offering::Product> chrome = OfferProduct(store, kChrome);
  if (page == kGaPageResult) {
    if (store.result_failed) {
      Text(params, L"cm2", L"1");
    } else {
      Text(params, L"cm1", L"1");
      const bool upgrade = store.installed_version != 0xFFFFFFFF;
      if (upgrade) Text(params, L"cm5", L"1");
      Text(params, IsSisterBrand() ? L"cd25" : L"cd18", upgrade ? L"1" : L"0");
    }
    if (IsOffered(chrome.get()) && IsAccepted(chrome.get())) Text(params, L"cm4", L"1");
  } else if (page == kGaPageIntro && IsOffered(chrome.get())) {
    Text(params, L"cm3", L"1");
    Text(params, L"cd17", chrome->GetBrandCode());
  }
  return event;
}

std::shared_ptr<IEvent> CreateGaInstallationHit(std::int32_t page, const LocalStorage& store) {
  std::shared_ptr<IEvent> event = CreateGaPageHit(page, store);
  SetThird(*event, 1);
  return event;
}

std::shared_ptr<IEvent> CreateGaInstallationEvent(std::int32_t page, const LocalStorage& store) {
  std::shared_ptr<IEvent> event = CreateGaHitBase(page, store);
  SetThird(*event, 8);
  CustomParams& params = event->GetCustomParams();
  Text(params, L"DataSource", L"client");
  Integer(params, L"HitType", 2);
  if (store.install_type == kInstall) {
    Text(params, L"EventCategory", L"Installation");
    Integer(params, L"EventAction", store.online_installer ? 3 : 4);
    Integer(params, L"cm2", 1);
    const bool upgrade = store.installed_version != 0xFFFFFFFF;
    if (upgrade) Text(params, L"cm15", L"1");
    Text(params, L"EventValue", upgrade ? L"1" : L"0");
    Text(params, L"ni", L"1");
    Text(params, L"cd35", store.ga_client_id.empty() ? L"0" : L"1");
  } else if (store.install_type == kUninstall) {
    Text(params, L"EventCategory", L"Uninstall");
    Text(params, L"ApplicationInstallerId", store.cookie);
    Integer(params, L"cm6", 1);
  }
  return event;
}

std::shared_ptr<IEvent> CreateGaOfferEvent(std::int32_t page, const offering::Product& product,
                                           const LocalStorage& store) {
  std::shared_ptr<IEvent> event =
      CreateGaActionEvent(page, store, 6, L"Installation Offer", product.state >= 1 ? 1 : 2);
  CustomParams& params = event->GetCustomParams();
  Text(params, L"EventLabel", product.id() == kChrome ? L"Chrome" : product.id() == kToolbar ? L"Toolbar" : L"");
  return event;
}

std::shared_ptr<IEvent> CreateGaComponentEvent(std::int32_t page, const std::wstring& component,
                                               const LocalStorage& store) {
  const auto group = store.selected_groups.find(L"program");
  const bool selected = group != store.selected_groups.end() && group->second.IsSelected(component);
  std::shared_ptr<IEvent> event = CreateGaActionEvent(page, store, 7, L"Components", selected ? 1 : 2);
  CustomParams& params = event->GetCustomParams();
  Text(params, L"EventLabel", component);
  return event;
}

std::shared_ptr<IEvent> CreateGaWizardEvent(std::int32_t page, const LocalStorage& store) {
  std::shared_ptr<IEvent> event =
      CreateGaActionEvent(page, store, 9, page == kGaPageProgress ? L"Setup-Progress" : L"Setup-Wizard", 5);
  CustomParams& params = event->GetCustomParams();
  Text(params, L"EventLabel", page == kGaPageProgress ? L"Toaster" : GetGaPageName(page, store));
  return event;
}

}  // namespace plx::mervik
