// The action page: the online attempt with its fallback timer, the built-in choice, and the online page
// taking the content area (without the frame's button bar) once its document has loaded in time.
#include "ui/setup/pages/action/px_behav_action.h"

#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr UINT kQuestionText = 1600;
constexpr UINT kFixText = 1601;
constexpr UINT kRepairText = 1602;
constexpr UINT kChangeText = 1603;
constexpr UINT kUninstallText = 1604;

// The editions that cannot change the product (the page's sheet hides the choice in 21 and 22 too).
bool OffersChange(std::int32_t edition) { return edition != 14 && edition != 17 && edition != 18 && edition != 20; }

}  // namespace

PxBehav_Action::PxBehav_Action() : PxBehav_Setup("PxBehav_Action", kSubscription) {}

PxBehav_Action::~PxBehav_Action() = default;

void PxBehav_Action::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!element) return;
  if (HELEMENT frame = FindElement("dlg_frame")) HTMLayoutSetStyleAttribute(frame, "margin", L"0");
  LocalStorage* storage = Storage();
  if (storage && storage->notify && storage->notify->SgnIsScreenReaderActive(nullptr)) {
    ShowElement("offline_version", true);
  } else {
    fell_back_ = false;
    if (HELEMENT online = FindElement("online_version")) {
      ShowElement("unlimited_progress", true);
      HTMLayoutRequestElementData(online, BuildIpmUrl(kOnlineAction, kOnlineElement).c_str(), HLRT_DATA_HTML, nullptr);
      if (HELEMENT body = FindElement("body")) HTMLayoutSetTimerEx(body, kFallbackMs, kFallbackTimerId);
    } else {
      ShowElement("offline_version", true);
    }
  }
  ShowElement("txt4", !storage || OffersChange(storage->edition));
  HWND view = nullptr;
  HELEMENT root = nullptr;
  if (HTMLayoutGetElementHwnd(element, &view, FALSE) == HL_OK && view &&
      HTMLayoutGetRootElement(view, &root) == HL_OK && root)
    NotifyWinEvent(EVENT_OBJECT_FOCUS, SetupWindowHandle(), static_cast<LONG>(plx::ui::window::UidOf(root)),
                   CHILDID_SELF);
}

void PxBehav_Action::init() {
  PxBehav_Setup::init();
  SetElementIds("txt1", kQuestionText);
  SetElementIds("txt2", kFixText);
  SetElementIds("txt3", kRepairText);
  SetElementIds("txt4", kChangeText);
  SetElementIds("txt5", kUninstallText);
}

BOOL PxBehav_Action::handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) {
  if (params.id != kFallbackTimerId) return PxBehav_Setup::handle_timer(element, params);
  ShowElement("unlimited_progress", false);
  ShowElement("offline_version", true);
  fell_back_ = true;
  return FALSE;  // fires once
}

void PxBehav_Action::OnDocumentLoaded(UINT uid, HWND window) {
  HELEMENT online = FindElementById("online_version", window);
  HELEMENT document = nullptr;
  if (!online || HTMLayoutGetNthChild(online, 0, &document) != HL_OK || !document ||
      plx::ui::window::UidOf(document) != uid)
    return;
  HTMLayoutSetAttributeByName(document, "tabindex", L"-1");
  if (fell_back_) return;  // too late: the built-in choice stays
  if (HELEMENT body = FindElement("body")) HTMLayoutSetTimerEx(body, 0, kFallbackTimerId);
  ShowElement("unlimited_progress", false);
  ShowElement("online_version", true);
  ShowElement("dlg_bottom", false);
}
