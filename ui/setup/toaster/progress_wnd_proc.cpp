// The progress window's procedure and buttons: the listener's span from creation to destruction, the close
// broadcast, Esc on "cancel", the timers, and what hide, continue and cancel do.
#include "engine/gui/gui_globals.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/dialogs/setup_dialog_window.h"
#include "ui/setup/pages/progress/setup_tray_icon.h"
#include "ui/setup/services/gui_services.h"
#include "ui/setup/toaster/progress_wnd.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

using plx::common_ui::popups::ToasterState;

constexpr UINT kQuitText = 10052;
constexpr UINT kQuitCaption = 10012;
constexpr UINT kQuitSmallText = 10081;
constexpr UINT kQuitStyle = MB_YESNO | MB_ICONWARNING;
constexpr std::int32_t kStartTrayIcon = 4;

SetupWnd* SetupWindow() {
  SetupApp* app = SetupApp::Current();
  return app ? app->MainWindow() : nullptr;
}

bool HasAttribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  return HTMLayoutGetAttributeByName(element, name, &value) == HL_OK && value;
}

}  // namespace

void ProgressWnd::CloseOpenMessageBox() {
  const SetupWnd* setup = SetupWindow();
  if (const HWND box = setup ? setup->ModalDialog() : nullptr) ::SendMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
}

void ProgressWnd::OnCommandClose(PxHtm_Command&) { HideToTray(); }
void ProgressWnd::OnCommandContinue(PxHtm_Command&) { HideToTray(); }
void ProgressWnd::OnCommandCancel(PxHtm_Command&) { AskQuit(); }

void ProgressWnd::HideToTray() {
  CloseToaster();
  if (LocalStorage* storage = plx::mervik::SharedSetupData()) storage->start_type = kStartTrayIcon;
  const SetupWnd* setup = SetupWindow();
  if (!setup_tray::Exists() && setup) setup_tray::Create(setup->m_hWnd);
}

void ProgressWnd::AskQuit() {
  SetupWnd* setup = SetupWindow();
  if (quit_question_open_ || !setup) return;
  quit_question_open_ = true;
  const std::weak_ptr<bool> alive = alive_;
  const std::int32_t answer = setup->ShowMessageBoxById(m_hWnd, kQuitText, kQuitCaption, kQuitStyle, 0, kQuitSmallText);
  // The page that owned the window may have gone while the question was open (its destruction closed it).
  if (alive.expired()) return;
  quit_question_open_ = false;
  if (answer != plx::mervik::kGuiYes) return;
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  if (!storage || !storage->debug) CloseToaster();
  if (storage && storage->progress) storage->progress->RequestCancel();
  ReportGuiEvent(kGuiEventWindowClosed);
}

void ProgressWnd::OnWindowCreated() {
  listening_ = true;
  if (const LocalStorage* storage = plx::mervik::SharedSetupData(); storage && storage->progress)
    storage->progress->AddListener(this);
  AskRoundedCorners(m_hWnd);
}

void ProgressWnd::OnWindowDestroyed() {
  if (!listening_) return;
  listening_ = false;
  if (const LocalStorage* storage = plx::mervik::SharedSetupData(); storage && storage->progress)
    storage->progress->RemoveListener(this);
  if (const SetupWnd* setup = SetupWindow(); setup && setup->m_hWnd)
    ::SendMessageW(setup->m_hWnd, plx::mervik::kSetupBroadcast, kClosedBroadcast, 0);
}

LRESULT ProgressWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
    case WM_INITDIALOG:
      // A framework dialog attached to its window only at WM_INITDIALOG never sees WM_CREATE: the first of
      // the two starts listening.
      if (!listening_) OnWindowCreated();
      break;
    case WM_DESTROY: OnWindowDestroyed(); break;
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_KEYDOWN:
      if (wparam != VK_ESCAPE) break;
      if (HELEMENT cancel = GetElementById("cancel"); cancel && !HasAttribute(cancel, "disabled") &&
                                                      !HasAttribute(cancel, "hidden"))
        HTMLayoutPostEvent(cancel, BUTTON_CLICK, cancel, 0);
      return 0;
    case WM_TIMER:
      if (wparam == kCopyTimer) {
        OnCopyTimer();
        return 0;
      }
      if (wparam >= static_cast<WPARAM>(ToasterState::Idle) &&
          wparam <= static_cast<WPARAM>(ToasterState::SlidingOut)) {
        Toaster::OnTimer(wparam);
        return 0;
      }
      break;
    default: break;
  }
  return PxHtm_Dialog::WindowProc(message, wparam, lparam);
}
