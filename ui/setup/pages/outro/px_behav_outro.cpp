// The result page: the outcome written from the setup data at attach, the delayed focus of the result text, and
// the restart, done and log commands.
#include "ui/setup/pages/outro/px_behav_outro.h"

#include <exception>
#include <optional>
#include <string>

#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "framework/strings/conversions.h"
#include "framework/strings/wide_format.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/pages/outro/outcome_choice.h"
#include "ui/setup/pages/outro/result_codes.h"
#include "ui/window/element_lookup.h"

namespace {

// Values of LocalStorage::install_type. A failed installation gets one of the two failure
// outcomes; an uninstallation never shows the restart sentence.
constexpr std::int32_t kInstallation = 1;
constexpr std::int32_t kUninstallation = 5;
// Values of LocalStorage::result_kind, tested separately: 1 picks the block without a restart, 3
// adds the restart sentence. Another value, such as 2, shows the restart block without the
// sentence.
constexpr std::int32_t kNoRestart = 1;
constexpr std::int32_t kRestartNeeded = 3;

constexpr UINT kRestartNowText = 1500;      // "Restart computer"
constexpr UINT kRestartLaterText = 1501;    // "Restart later"
constexpr UINT kRestartNeededText = 1502;   // "Restart needed: ..."
constexpr UINT kDoneText = 10001;           // "Done"
constexpr UINT kViewLogText = 10010;        // "View setup log"
constexpr UINT kConnectTitle = 10121;       // "Connect to the internet to install %s"
constexpr UINT kConnectText = 10122;        // "You need an active internet connection to install %s. ..."
constexpr UINT kFailedTitle = 10125;        // "Sorry, your installation failed"
constexpr UINT kFailedText = 10126;         // "... Error: %u %s. For details <span #setup_log ...>"

// How the outcome is told.
enum class Outcome { connection_failure, installation_failure, result_text };

// Id 0 means that no text was set and gives an empty string without a resource lookup.
std::wstring Localized(UINT id) {
  std::wstring text;
  if (id != 0) SetupApp::LoadLocalizedString(id, text, 0, true);
  return text;
}

// The string `id` formatted printf-style (its texts travel as UTF-8).
template <class... Args>
std::wstring FormatLocalized(UINT id, const Args&... arguments) {
  // The formatter works on narrow text, so a "%s" argument has to be a UTF-8 char pointer. The
  // arguments must agree in number and type with the placeholders of the string, in its
  // translations too.
  std::string formatted;
  plx::strings::Format(formatted, plx::strings::to_narrow_utf8(Localized(id)).c_str(), arguments...);
  return plx::strings::to_wide_utf8(formatted);
}

// The text is parsed as markup, not shown literally. The "setup_log" span inside the failure text
// depends on this, because its clicks arrive in OnCommand under that id.
void SetHtml(HELEMENT element, const std::wstring& html) {
  if (!element) return;
  const std::string utf8 = plx::strings::to_narrow_utf8(html);
  HTMLayoutSetElementHtml(element, reinterpret_cast<const BYTE*>(utf8.data()), static_cast<DWORD>(utf8.size()),
                          HL_REPLACE_CONTENT);
  HTMLayoutUpdateElement(element, TRUE);
}

}  // namespace

PxBehav_Outro::PxBehav_Outro() : PxBehav_Setup("PxBehav_Outro", kSubscription) {}

PxBehav_Outro::~PxBehav_Outro() = default;

// The base attaches first, then the page is filled, and the focus timer starts last, so the text
// that gets the focus is already the final one.
void PxBehav_Outro::attached(HELEMENT element) {
  PxBehav_Setup::attached(element);
  if (!element) return;
  FillPage();
  if (HELEMENT body = FindElement("body")) HTMLayoutSetTimerEx(body, kFocusDelayMs, kFocusTimerId);
}

// Sets the fixed labels. The title and "txt2" depend on the result and are written by FillPage.
void PxBehav_Outro::init() {
  PxBehav_Setup::init();
  SetElementIds("txt6", kViewLogText);
  SetElementIds("restart_text", kRestartNeededText);
  SetElementIds("restart_now", kRestartNowText);
  SetElementIds("restart_later", kRestartLaterText);
  SetElementIds("done", kDoneText);
}

void PxBehav_Outro::FillPage() {
  LocalStorage* storage = Storage();
  if (!storage) return;
  HELEMENT title = FindElement("page_title");
  HELEMENT text = FindElement("txt2");
  // The flow's own title goes in first. The two failure outcomes below replace it, while the
  // result_text outcome leaves it standing.
  SetHtml(title, Localized(storage->result_title_id));

  // Examples: a failed installation with code 0xABE2 is a connection_failure, and with 0xA002 an
  // installation_failure. A failed uninstallation (type 5) stays result_text, as does everything
  // that succeeded.
  Outcome outcome = Outcome::result_text;
  if (storage->install_type == kInstallation && storage->result_failed)
    outcome = IsResultConnectionFailure(storage->result_code) ? Outcome::connection_failure
                                                              : Outcome::installation_failure;
  switch (outcome) {
    case Outcome::connection_failure: {
      // Kept in a local because both format calls below read it through c_str().
      const std::string name = plx::strings::to_narrow_utf8(
          plx::branding::GetProductDisplayName(storage->edition, true, storage->language));
      SetHtml(title, FormatLocalized(kConnectTitle, name.c_str()));
      ShowElement("page_title", true);
      SetHtml(text, FormatLocalized(kConnectText, name.c_str()));
      break;
    }
    case Outcome::installation_failure:
      SetHtml(title, Localized(kFailedTitle));
      ShowElement("page_title", true);
      // The string takes the code as a number and then its name: 0xA002 is told as "40962
      // AE_BROKEN_PACKAGE".
      SetHtml(text, FormatLocalized(kFailedText, storage->result_code, ResultCodeName(storage->result_code)));
      break;
    case Outcome::result_text:
      SetHtml(text, Localized(storage->result_text_id));
      // The large bold style belongs to this outcome alone; the failure texts keep the page's own
      // style.
      if (text) {
        HTMLayoutSetStyleAttribute(text, "font-weight", L"bold");
        HTMLayoutSetStyleAttribute(text, "font-size", L"25dip");
        HTMLayoutUpdateElement(text, TRUE);
      }
      break;
  }

  // Depends on result_failed and not on the outcome, so a failed uninstallation marks the picture
  // too.
  if (storage->result_failed)
    if (HELEMENT picture = FindElement("succ_img")) {
      HTMLayoutSetAttributeByName(picture, "error", L"");
      HTMLayoutUpdateElement(picture, TRUE);
    }
  // The log link serves the failures the page tells only by the flow's text; a screen reader's user gets the
  // log's lines no better than the text.
  const bool log_link = storage->result_failed && outcome == Outcome::result_text &&
                        !(storage->notify && storage->notify->SgnIsScreenReaderActive(nullptr));
  // A failed uninstallation gets this link. A failed installation does not, whatever its code,
  // since its outcome is never result_text.
  ShowElement("txt6", log_link);

  ShowElement(storage->result_kind == kNoRestart ? "no_restart_div" : "restart_div", true);
  // The three conditions must hold together: kind 3 after a failed installation or after an
  // uninstallation still shows "restart_div", but without this sentence.
  ShowElement("restart_text", outcome == Outcome::result_text && storage->install_type != kUninstallation &&
                                  storage->result_kind == kRestartNeeded);
  AddElementClass(FindElement("txt6"), IsSisterBrand() ? "px_button_log" : "px_button_grey");
}

// Timers with another id belong to the base class and must reach it.
BOOL PxBehav_Outro::handle_timer(HELEMENT element, HL_TIMER_PARAMS& params) {
  if (params.id != kFocusTimerId) return PxBehav_Setup::handle_timer(element, params);
  if (HELEMENT text = FindElement("txt2")) {
    HTMLayoutSetElementState(text, STATE_FOCUS, 0, TRUE);
    // The event follows the state change, so a screen reader that queries the window on receiving
    // it finds the focus already moved. The child id is the element's UID.
    if (HWND window = SetupWindowHandle())
      NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, static_cast<LONG>(plx::ui::window::UidOf(text)));
  }
  return FALSE;  // once: the timer ends here
}

bool PxBehav_Outro::OnCommand(const std::wstring& id, HELEMENT element, HELEMENT target) {
  if (const std::optional<OutcomeChoice> choice = OutcomeChoiceOf(id)) {
    // restart_now is written for "restart_later", "done", "cancel" and "close" too, which clears
    // an earlier true. It and the answer are stored before the base handles the command, so both
    // are in place by then.
    if (LocalStorage* storage = Storage()) storage->restart_now = choice->restart_now;
    answer_ = choice->answer;
    return PxBehav_Setup::OnCommand(id, element, target);
  }
  // Two ids lead to the log: "txt6" is the page's own link and "setup_log" the span inside the
  // failure text. The base does not see either of them.
  if (id == L"txt6" || id == L"setup_log") {
    plx::mervik::SetupGuiShowLogViewer();
    return false;
  }
  return PxBehav_Setup::OnCommand(id, element, target);
}
