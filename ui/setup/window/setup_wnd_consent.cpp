// The setup window's consent request (WM_APP+1003): the prompt on a desktop of its own while the window's
// page is marked, or over the window itself when no such desktop can be made or a screen reader runs (a
// reader cannot follow the user onto another desktop).
#include <string>

#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "offers/local_storage.h"
#include "platform/mfc/module_states.h"
#include "platform/windows.h"
#include "system/shell/secure_desktop.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/dialogs/consent/htm_dlg_consent.h"
#include "ui/setup/window/setup_wnd.h"
#include "ui/window/element_lookup.h"

namespace {

constexpr wchar_t kConsentPage[] = L"IDR_HTM_CONSENT";
constexpr wchar_t kConsentDesktop[] = L"PxConsentDesktop";

// Sets or removes `mark` on the window's "body", laid out again.
void MarkBody(HWND window, const char* mark, bool on) {
  HELEMENT root = nullptr;
  if (!window || HTMLayoutGetRootElement(window, &root) != HL_OK || !root) return;
  HELEMENT body = plx::ui::window::FirstVisited(root, nullptr, "id", L"body");
  if (!body) return;
  HTMLayoutSetAttributeByName(body, mark, on ? L"" : nullptr);
  HTMLayoutUpdateElement(body, TRUE);
}

bool ScreenReaderRuns() {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  return storage && storage->notify && storage->notify->SgnIsScreenReaderActive(nullptr);
}

}  // namespace

LRESULT SetupWnd::OnConsent(WPARAM wparam, LPARAM lparam) {
  const auto* request = reinterpret_cast<const plx::mervik::SetupConsentRequest*>(lparam);
  if (wparam != plx::mervik::kConsentFields || !request) return 0;
  if (SetupApp* app = SetupApp::Current()) app->SyncLanguage();
  const bool screen_reader = ScreenReaderRuns();
  const char* mark = screen_reader ? "msgbox" : "consent";
  MarkBody(m_hWnd, mark, true);
  if (IsWindowVisible()) {
    // The mark is drawn before the screen is captured for the prompt's desktop.
    MSG message{};
    while (::PeekMessageW(&message, m_hWnd, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      if (message.message == WM_PAINT) break;
    }
  }
  LRESULT result = 0;
  bool shown = false;
  if (!screen_reader) {
    // The prompt's thread reads the framework's state of this module, as the GUI thread does.
    AFX_MODULE_STATE* module_state = AfxGetModuleState();
    shown = plx::systools::show(
        [&] {
          AFX_MANAGE_STATE(module_state);
          result = RunConsentDialog(nullptr, *request, request->countdown);
        },
        kConsentDesktop);
  }
  if (!shown) {
    plx::mervik::TakeHeapAnswer(result);  // none is left from a desktop that failed after the prompt
    result = RunConsentDialog(m_hWnd, *request, 0);
  }
  MarkBody(m_hWnd, mark, false);
  return result;
}

LRESULT SetupWnd::RunConsentDialog(HWND owner, const plx::mervik::SetupConsentRequest& request, UINT countdown) {
  Htm_DlgConsent dialog(owner, request.text ? request.text : L"", request.caption ? request.caption : L"", countdown);
  const INT_PTR shown = dialog.ShowModalPage(kConsentPage);
  return shown == 0 ? plx::mervik::MakeHeapAnswer(dialog.Answer) : 0;
}
