// The intro page: its texts by edition, the choice of the offer shown below the buttons, the one-shot focus of
// the express button, the two ways on, the privacy links and the offer frame's loaded document.
#include "ui/setup/pages/intro/px_behav_intro.h"

#include <memory>
#include <string>

#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_notify.h"
#include "framework/strings/conversions.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "packages/descriptions/object_map.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr std::int32_t kBrowserProduct = 1;
constexpr std::int32_t kToolbarProduct = 3;
constexpr std::int32_t kOwnBrowserProduct = 4;
constexpr wchar_t kOwnBrowserComponent[] = L"qis_cmp_kelvane";
constexpr wchar_t kProgramPart[] = L"program";
constexpr std::int32_t kJawsScreenReader = 3;

bool IsOneEdition(std::int32_t edition) { return edition == 21 || edition == 22; }

std::wstring LocalizedText(UINT id) {
  std::wstring text;
  SetupApp::LoadLocalizedString(id, text, 0, true);
  return text;
}

void SetHtml(HELEMENT element, UINT string_id) {
  if (!element) return;
  const std::string html = ToUtf8(LocalizedText(string_id));
  HTMLayoutSetElementHtml(element, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                          HL_REPLACE_CONTENT);
  HTMLayoutUpdateElement(element, TRUE);
}

// A product of the offers store with its offer on: its name stored with 1 in the offer states or, where they
// do not name it, its own state accepting it (1, or 2 with the browser as the default; what a run's offers
// start with, since nothing fills the offer states there).
struct OfferProduct {
  std::shared_ptr<plx::offering::Product> product;
  bool on = false;
};

OfferProduct FindOffer(const LocalStorage& storage, std::int32_t id) {
  OfferProduct offer;
  if (!storage.offer_manager) return offer;
  offer.product = storage.offer_manager->GetProduct(id);
  if (!offer.product) return offer;
  const auto state = storage.offer_states.find(offer.product->GetName());
  offer.on = state != storage.offer_states.end() ? state->second == 1 : offer.product->state > 0;
  return offer;
}

bool OnAndOffered(const OfferProduct& offer) { return offer.product && offer.on && offer.product->offered; }
bool OnAndTried(const OfferProduct& offer) { return offer.product && offer.on && offer.product->try_offer; }

HELEMENT FocusedElement(HWND window) {
  HELEMENT focused = nullptr;
  if (!window || HTMLayoutGetFocusElement(window, &focused) != HL_OK) return nullptr;
  return focused;
}

// The focus state, and the view's focus with it (keys then reach the button) where the element can take it.
void GiveFocus(HELEMENT element, UINT more_states = 0) {
  if (!element) return;
  HTMLayoutSetElementState(element, STATE_FOCUS | more_states, 0, FALSE);
  HTMLayoutSetFocusElement(element);
  HTMLayoutUpdateElement(element, FALSE);
}

}  // namespace

PxBehav_Intro::PxBehav_Intro() : PxBehav_Setup("PxBehav_Intro", kSubscription) {}

PxBehav_Intro::~PxBehav_Intro() = default;

void PxBehav_Intro::attached(HELEMENT element) {
  if (!element) return;
  // The intro decides for the offers store's own offers, none forced.
  LocalStorage* storage = Storage();
  const bool local_offer_allowed =
      storage && storage->offer_manager &&
      plx::mervik::SetupGuiOfferEvent(storage->offer_manager->GetOffersContext(), nullptr);
  if (storage && storage->offer_manager) {
    const OfferProduct browser = FindOffer(*storage, kBrowserProduct);
    const OfferProduct toolbar = FindOffer(*storage, kToolbarProduct);
    storage->offers_shown_on_intro = OnAndOffered(browser) || OnAndTried(browser) || OnAndOffered(toolbar);
  }

  PxBehav_Setup::attached(element);
  remote_offer_requested_ = 0;

  ShowLanguageSelectorByLanguages();

  if (!(local_offer_allowed && FindElement("local_offer") && LoadLocalOffer())) LoadRemoteOffer();

  ShowElement("dlg_bottom", false);
  ShowElement("custom_install", true);
  EnableElement("custom_install", true);
  if (HELEMENT body = FindElement("body")) HTMLayoutSetTimerEx(body, kFocusTimerMs, kFocusTimerId);
  AnnounceFocus(true);
}

bool PxBehav_Intro::LoadLocalOffer() {
  LocalStorage* storage = Storage();
  if (!storage || !storage->offer_manager) return false;
  const OfferProduct browser = FindOffer(*storage, kBrowserProduct);
  const OfferProduct toolbar = FindOffer(*storage, kToolbarProduct);
  const bool browser_offered = OnAndOffered(browser);
  const bool browser_tried = OnAndTried(browser);
  const bool toolbar_offered = OnAndOffered(toolbar);
  std::int32_t page = plx::mervik::kPageNone;
  if ((browser_offered || browser_tried) && toolbar_offered) page = plx::mervik::kPageSearchOffer;
  else if (browser_offered) page = plx::mervik::kPageBrowserOffer;
  else if (toolbar_offered) page = plx::mervik::kPageToolbarOffer;
  else if (browser_tried) page = plx::mervik::kPageBrowserOffer;
  if (page == plx::mervik::kPageNone) return false;

  SetupApp* app = SetupApp::Current();
  SetupWnd* window = app ? app->MainWindow() : nullptr;
  const std::string url = window ? window->PageUrl(page) : std::string();
  if (url.empty()) return false;
  HTMLayoutRequestElementData(FindElement("local_offer"), plx::strings::to_wide_utf8(url).c_str(), HLRT_DATA_HTML,
                              nullptr);
  return true;
}

void PxBehav_Intro::LoadRemoteOffer() {
  LocalStorage* storage = Storage();
  if (storage) {
    const OfferProduct own_browser = FindOffer(*storage, kOwnBrowserProduct);
    if (own_browser.product && own_browser.on) {
      own_browser.product->state = 0;
      if (storage->notify) {
        for (LocalStorage::GroupMaps* maps : {&storage->selected_groups, &storage->initial_selected_groups}) {
          plx::mervik::ObjectMap& map = maps->try_emplace(kProgramPart, false).first->second;
          storage->notify->SgnRefreshObjectMap(map, kProgramPart, kOwnBrowserComponent, false, true);
        }
      }
    }
  }
  HELEMENT frame = FindElement("remote_offer");
  if (!frame) return;
  const std::wstring url = BuildIpmUrl(kRemoteOfferAction, kRemoteOfferElement);
  remote_offer_requested_ = 1;
  HTMLayoutRequestElementData(frame, url.c_str(), HLRT_DATA_HTML, nullptr);
}

void PxBehav_Intro::AnnounceFocus(bool focused_element) {
  LocalStorage* storage = Storage();
  std::int32_t code = 0;
  const bool active = storage && storage->notify && storage->notify->SgnIsScreenReaderActive(&code);
  const HWND setup_window = SetupWindowHandle();
  HELEMENT bound = BoundElement();
  HWND view = nullptr;
  if (bound) HTMLayoutGetElementHwnd(bound, &view, FALSE);
  if (active && code == kJawsScreenReader) {
    if (HELEMENT focused = FocusedElement(view))
      NotifyWinEvent(EVENT_OBJECT_FOCUS, view, OBJID_CLIENT, static_cast<LONG>(plx::ui::window::UidOf(focused)));
    return;
  }
  if (!focused_element) return;
  HELEMENT root = nullptr;
  if (view && HTMLayoutGetRootElement(view, &root) == HL_OK && root)
    NotifyWinEvent(EVENT_OBJECT_FOCUS, setup_window, static_cast<LONG>(plx::ui::window::UidOf(root)), CHILDID_SELF);
}

BOOL PxBehav_Intro::handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) {
  if (params.id != kFocusTimerId) return PxBehav_Setup::handle_timer(element, params);
  GiveFocus(FindElement("express_install"));
  AnnounceFocus(false);
  return FALSE;  // fires once
}

bool PxBehav_Intro::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  LocalStorage* storage = Storage();
  if (id == L"express_install" || id == L"custom_install") {
    if (storage) storage->express_install = id == L"express_install" ? 1 : 0;
    answer_ = plx::mervik::kGuiNext;
    return PxBehav_Setup::OnCommand(id, element, target);
  }
  if (id == L"dlg_eula_link_2" || id == L"privacy_policy_link") {
    if (SetupApp* app = SetupApp::Current()) app->OpenLocalizedUrl(BuildIpmUrl(kPrivacyAction, kPrivacyElement), false);
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}

void PxBehav_Intro::init() {
  PxBehav_Setup::init();
  const LocalStorage* storage = Storage();
  if (!storage) return;
  if (IsOneEdition(storage->edition)) {
    SetElementIds("dlg_header_title", 2600);
    SetElementIds("dlg_header_title_2", 2601);
    SetHtml(FindElement("eula_edition_div"), 2602);
    SetElementIds("express_install", 2603);
    SetElementIds("custom_install", 2604);
    SetElementIds("eula_edition_platforms", 2605);
    return;
  }
  SetHtml(FindElement("eula_div"), 1100);
  SetElementUpperText("express_install", 1101);
  SetElementIds("custom_install", 1102);
  ShowElement("eula_div", true);
  if (HELEMENT title = FindElement("dlg_header_title")) {
    const std::wstring name = plx::branding::GetProductDisplayName(storage->edition, true, storage->language);
    const HL_VALUE value{HL_T_STRING, 0, 0, name.c_str()};
    HTMLayoutControlSetValue(title, &value);
    HTMLayoutUpdateElement(title, TRUE);
  }
}

void PxBehav_Intro::OnDocumentLoaded(UINT uid, HWND window) {
  HELEMENT root = nullptr;
  if (!window || HTMLayoutGetRootElement(window, &root) != HL_OK || !root) return;
  const char* frame_id = remote_offer_requested_ ? "remote_offer" : "local_offer";
  HELEMENT frame = FindElementById(frame_id, window);
  HELEMENT document = nullptr;
  if (!frame || HTMLayoutGetNthChild(frame, 0, &document) != HL_OK || !document ||
      plx::ui::window::UidOf(document) != uid)
    return;
  HTMLayoutSetAttributeByName(document, "tabindex", L"-1");
  GiveFocus(FindElement("express_install"), STATE_FOCUSABLE);
  NotifyWinEvent(EVENT_OBJECT_FOCUS, SetupWindowHandle(), static_cast<LONG>(plx::ui::window::UidOf(root)),
                 CHILDID_SELF);
  ShowElement("offer_envelope", true);
  ShowElement(frame_id, true);
  const LocalStorage* storage = Storage();
  if (storage && IsOneEdition(storage->edition)) ShowElement("img_edition", false);
}
