// The notification-area icon: its frames from the setup's resource module, its tip from string 1808 and the
// product's display name, and the animation timer.
#include "ui/setup/pages/progress/setup_tray_icon.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "products/identity/edition_names.h"
#include "ui/setup/app/setup_app.h"

namespace setup_tray {

namespace {

constexpr std::int32_t kInstallVariantHidden = 3;
constexpr std::int32_t kStartHidden = 2;

struct SetupTrayIcon {
  NOTIFYICONDATAW data{};
  std::array<HICON, kFrameCount> frames{};
  // The first tick starts at frame 0, an end frame, so it flips this -1 to +1 and moves to frame
  // 1. Starting with +1 would send the index to -1.
  int current = 0;
  int step = -1;
  UINT_PTR timer = 0;

  // Frees only the icon handles, and skips frames that failed to load. The timer and the shell's
  // entry are ended by Remove, which must run while data is still alive.
  ~SetupTrayIcon() {
    for (HICON frame : frames)
      if (frame) DestroyIcon(frame);
  }
};

std::unique_ptr<SetupTrayIcon>& TheIcon() {
  static std::unique_ptr<SetupTrayIcon> icon;
  return icon;
}

std::wstring TipText(const LocalStorage* storage) {
  std::wstring tip;
  SetupApp::LoadLocalizedString(kTipStringId, tip, 0, true);
  if (storage) {
    const std::wstring name = plx::branding::GetProductDisplayName(storage->edition, true, storage->language);
    // The placeholder is two characters long and replaced once, so a "%s" inside the name stays as
    // it is. Without storage the raw string is the tip.
    if (const std::size_t at = tip.find(L"%s"); at != std::wstring::npos) tip.replace(at, 2, name);
  }
  return tip.substr(0, kTipLength);
}

}  // namespace

bool Create(HWND owner) {
  std::unique_ptr<SetupTrayIcon>& slot = TheIcon();
  if (slot) return true;
  auto icon = std::make_unique<SetupTrayIcon>();
  const HINSTANCE resources = AfxGetResourceHandle();
  const int cx = GetSystemMetrics(SM_CXSMICON);
  const int cy = GetSystemMetrics(SM_CYSMICON);
  for (int i = 0; i < kFrameCount; ++i)
    icon->frames[i] = static_cast<HICON>(
        LoadImageW(resources, MAKEINTRESOURCEW(kFirstFrameIcon + i), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
  NOTIFYICONDATAW& data = icon->data;
  data.cbSize = sizeof(NOTIFYICONDATAW);
  data.hWnd = owner;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon->frames[0];
  const std::wstring tip = TipText(plx::mervik::SharedSetupData());
  // At most 127 characters are copied into the zeroed 128-character field, so the text always
  // stays terminated.
  std::copy(tip.begin(), tip.end(), data.szTip);
  // On failure the local icon goes out of scope and frees its frames. The slot stays empty and no
  // timer has started, so a later call can try again.
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  // Without a window the system picks the timer id, so the returned value has to be kept for
  // KillTimer.
  icon->timer = SetTimer(nullptr, 0, kFramePeriodMs, &TimerProc);
  slot = std::move(icon);
  return true;
}

bool Exists() { return TheIcon() != nullptr; }

void Remove() {
  std::unique_ptr<SetupTrayIcon>& slot = TheIcon();
  if (!slot) return;
  // KillTimer leaves a tick that is already queued, which is why TimerProc checks for a missing
  // icon.
  if (slot->timer) KillTimer(nullptr, slot->timer);
  Shell_NotifyIconW(NIM_DELETE, &slot->data);
  slot.reset();
}

void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  SetupTrayIcon* icon = TheIcon().get();
  if (!icon) return;
  // The direction flips on an end frame before the step is added: 14, 15, 14 at the top and 1, 0,
  // 1 at the bottom. A full cycle takes 30 ticks, about 3 seconds.
  if (icon->current == 0 || icon->current == kFrameCount - 1) icon->step = -icon->step;
  icon->current += icon->step;
  icon->data.hIcon = icon->frames[icon->current];
  Shell_NotifyIconW(NIM_MODIFY, &icon->data);
  LocalStorage* storage = plx::mervik::SharedSetupData();
  if (storage && storage->finishing_stage == kInstallVariantHidden) {
    // This destroys the object that icon points to, so only storage may be used afterwards.
    Remove();
    storage->start_type = kStartHidden;
  }
}

UINT_PTR TimerId() { return TheIcon() ? TheIcon()->timer : 0; }

int CurrentFrame() { return TheIcon() ? TheIcon()->current : -1; }

}  // namespace setup_tray
