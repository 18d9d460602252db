// The engine side's requests to the setup window: private messages sent to the window on the GUI thread, and
// for pages that wait, the engine thread's wait on the window's page-answer event.
#include "engine/gui/setup_gui_bridge.h"

#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "platform/mfc/module_states.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"

namespace plx::mervik {

ISetupWindowState* RunningSetupWindow() {
  ISetupGuiApplication* application = GuiApplication();
  ISetupWindowState* window = application ? application->SetupWindow() : nullptr;
  return window && window->WindowHandle() ? window : nullptr;
}

std::int32_t SetupGuiShowPage(std::int32_t page) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ISetupWindowState* window = RunningSetupWindow();
  if (!window) return kGuiNoAnswer;
  const bool on_gui_thread = GetCurrentThreadId() == window->GuiThreadId();
  const ISetupWindowState::PageView view = window->ViewPage(page);
  // Page 0 only shows the window: there is nothing to answer, so nothing to wait for.
  const bool waits = !on_gui_thread && page != kPageNone && view.wait_mode == kWaitForAnswer;
  // A page that waits is shown again even when it is the current one (its answer is asked for once more);
  // progress pages and the GUI thread's own switches keep the shortcut.
  if (page == view.current_page && !waits) return kGuiNoAnswer;
  if (SendMessageW(window->WindowHandle(), kSetupShowPage, static_cast<WPARAM>(page), 0) == 0) return kGuiNoAnswer;
  if (!waits) return kGuiNoAnswer;
  WaitForSingleObject(window->PageAnswerEvent(), INFINITE);
  return window->PageAnswer();
}

std::int32_t SetupGuiShowLogViewer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ISetupWindowState* window = RunningSetupWindow();
  if (!window) return 0;
  return TakeHeapAnswer(SendMessageW(window->WindowHandle(), kSetupLogViewer, 0, 0));
}

std::int32_t SetupGuiMessageBox(const wchar_t* text, const wchar_t* caption, UINT style, UINT reserved,
                                const wchar_t* second_text) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ISetupWindowState* window = RunningSetupWindow();
  if (!window) return kGuiNoAnswer;
  SetupMessageBoxRequest request;
  request.owner = window->WindowHandle();
  request.text = text;
  request.second_text = second_text;
  request.caption = caption;
  request.style = style;
  request.reserved = reserved;
  return TakeHeapAnswer(
      SendMessageW(request.owner, kSetupMessageBox, kMessageBoxFields, reinterpret_cast<LPARAM>(&request)));
}

std::int32_t SetupGuiMessageBoxById(UINT text_id, UINT caption_id, UINT style, UINT reserved, UINT second_text_id) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ISetupWindowState* window = RunningSetupWindow();
  if (!window) return kGuiNoAnswer;
  return window->ShowMessageBoxById(window->WindowHandle(), text_id, caption_id, style, reserved, second_text_id);
}

std::int32_t SetupGuiConsent(UINT text_id, UINT caption_id, UINT countdown) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ISetupWindowState* window = RunningSetupWindow();
  if (!window) return kGuiNoAnswer;
  constexpr bool kFallBack = true;
  std::wstring text;
  LoadLocalizedString(text_id, text, 0, kFallBack);
  std::wstring caption;
  if (caption_id != 0) {
    LoadLocalizedString(caption_id, caption, 0, kFallBack);
  } else if (LocalStorage* storage = SharedSetupData()) {
    caption = plx::branding::GetProductDisplayName(storage->edition, true, 0);
  }
  SetupConsentRequest request;
  request.text = text.c_str();
  request.caption = caption.c_str();
  request.countdown = countdown;
  return TakeHeapAnswer(
      SendMessageW(window->WindowHandle(), kSetupConsent, kConsentFields, reinterpret_cast<LPARAM>(&request)));
}

}  // namespace plx::mervik
