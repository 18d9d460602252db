// The host's message boxes, consent prompts, the two confirmations, the progress page and the wait for the
// uninstall progress page's answer.
#include <string>

#include "engine/gui/gui_globals.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/setup_gui_notify.h"
#include "guard/drivers/self_protection.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "products/identity/edition_names.h"

namespace plx::mervik {

namespace {

constexpr std::uint32_t kUninstallConsentText = 10116;
constexpr std::uint32_t kProtectedAreaConsentText = 10117;
constexpr std::uint32_t kConsentCountdown = 60;
// Answers whether the driver's self-protection is active (1).
constexpr DWORD kSelfProtectionStateControl = 0xB2D600A8;

// The device's answer; 0 when it is missing or does not answer.
DWORD SelfProtectionState() {
  DWORD state = 0;
  const std::wstring path = driver_bridge::SelfProtectionDevicePath();
  const HANDLE device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return 0;
  DWORD returned = 0;
  if (!DeviceIoControl(device, kSelfProtectionStateControl, nullptr, 0, &state, sizeof(state), &returned, nullptr)) {
    state = 0;
  }
  CloseHandle(device);
  return state;
}

}  // namespace

std::int32_t GuiAnswerOfButton(int button) {
  switch (button) {
    case IDCANCEL: return kGuiCancel;
    case IDYES: return kGuiYes;
    case IDNO: return kGuiNo;
    case IDRETRY: return kGuiRetry;
    case IDIGNORE: return kGuiIgnore;
    case IDCONTINUE: return kGuiContinue;
    case IDABORT: return kGuiAbort;
    default: return kGuiOther;
  }
}

std::int32_t GuiWizard::MessageBoxById(std::uint32_t text_id, std::uint32_t caption_id, std::uint32_t style,
                                       std::uint32_t reserved, std::uint32_t second_text_id) {
  if (IsGuiRunning(false)) return SetupGuiMessageBoxById(text_id, caption_id, style, reserved, second_text_id);
  std::wstring text;
  std::wstring caption;
  if (!GetString(text_id, text) || !GetString(caption_id, caption)) return kGuiNoAnswer;
  return MessageBox(text.c_str(), caption.c_str(), style, reserved, nullptr);
}

std::int32_t GuiWizard::MessageBox(const wchar_t* text, const wchar_t* caption, std::uint32_t style,
                                   std::uint32_t reserved, const wchar_t* second_text) {
  if (IsGuiRunning(false)) return SetupGuiMessageBox(text, caption, style, reserved, second_text);
  return GuiAnswerOfButton(MessageBoxW(BoxOwner(), text, caption, style));
}

std::int32_t GuiWizard::ConsentById(std::uint32_t text_id, std::uint32_t caption_id, std::uint32_t countdown) {
  if (IsGuiRunning(false)) return SetupGuiConsent(text_id, caption_id, countdown);
  std::wstring text;
  std::wstring caption;
  if (!GetString(text_id, text)) return kGuiNoAnswer;
  if (caption_id == 0) {
    caption = branding::GetProductDisplayName(storage_->edition, true, 0);
  } else if (!GetString(caption_id, caption)) {
    return kGuiNoAnswer;
  }
  return Consent(text.c_str(), caption.c_str(), countdown);
}

std::int32_t GuiWizard::Consent(const wchar_t* text, const wchar_t* caption, std::uint32_t countdown) {
  if (const HWND window = RunningWindow(false)) {
    SetupConsentRequest request;
    request.text = text;
    request.caption = caption;
    request.countdown = countdown;
    return TakeHeapAnswer(
        SendMessageW(window, kSetupConsent, kConsentFields, reinterpret_cast<LPARAM>(&request)));
  }
  switch (MessageBoxW(BoxOwner(), text, caption, MB_YESNO)) {
    case IDYES: return kGuiYes;
    case IDNO: return kGuiNo;
    default: return kGuiCancel;
  }
}

bool GuiWizard::ConfirmUninstall() {
  if (!storage_->notify || !storage_->notify->SgnIsConsentNeeded()) return true;
  return ConsentById(kUninstallConsentText, 0, kConsentCountdown) == kGuiYes;
}

bool GuiWizard::ConfirmProtectedAreaEntry() {
  if (!storage_->notify || !storage_->notify->SgnIsConsentNeeded()) return true;
  if (SelfProtectionState() != 1 && !storage_->notify->SgnHasSettingsPassword()) return true;
  return ConsentById(kProtectedAreaConsentText, 0, kConsentCountdown) == kGuiYes;
}

void GuiWizard::ShowProgressPage(bool uninstall) {
  if (!storage_->progress || !IsGuiRunning(true)) return;
  SetupGuiShowPage(uninstall ? kPageUninstallProgress : kPageProgress);
}

std::int32_t GuiWizard::WaitForGuiResult() {
  if (!IsGuiRunning(true)) return kGuiNoAnswer;
  ISetupWindowState* window = GuiApplication()->SetupWindow();
  if (!window || window->GuiThreadId() == GetCurrentThreadId()) return kGuiNoAnswer;
  if (window->ViewPage(kPageUninstallProgress).wait_mode != kWaitLater) return kGuiNoAnswer;
  WaitForSingleObject(window->PageAnswerEvent(), INFINITE);
  return window->PageAnswer();
}

}  // namespace plx::mervik
