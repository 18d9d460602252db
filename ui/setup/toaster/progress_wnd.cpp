// The progress window as a toaster and as a listener of the progress hub: construction, showing, closing,
// sizing to the page, and the values the hub's reports leave for the copy.
#include "ui/setup/toaster/progress_wnd.h"

#include "engine/gui/gui_globals.h"
#include "offers/local_storage.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"
#include "ui/common/fullscreen_detector.h"
#include "ui/common/popups/popup_params.h"
#include "ui/common/popups/toaster_manager.h"
#include "ui/toasters/px_toaster_manager.h"

namespace {

constexpr int kSlideInMs = 200;
constexpr int kDisplayMs = 20000;
constexpr int kSlideOutMs = 200;
constexpr int kSlideStep = 16;
constexpr std::int32_t kToasterParamsKind = 1;

}  // namespace

ProgressWnd::ProgressWnd(PxToasterManager* manager)
    : PxHtm_Dialog(kConstructionFlags, nullptr, nullptr),
      Toaster(manager, std::make_shared<plx::common_ui::FullscreenAsynDetector>()) {}

ProgressWnd::~ProgressWnd() {
  alive_.reset();
  if (quit_question_open_) CloseOpenMessageBox();
  // Still the whole object here: its own WM_DESTROY handling takes the listener away.
  if (m_hWnd) DestroyWindow();
}

std::uint32_t ProgressWnd::MainPercent() { return main_percent_.load(); }
bool ProgressWnd::CancelAllowed() { return cancel_allowed_.load(); }

std::int32_t ProgressWnd::WindowKind() {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  return storage ? storage->progress_type : 2;
}

bool ProgressWnd::CancellingPossible() {
  const LocalStorage* storage = plx::mervik::SharedSetupData();
  return cancel_allowed_.load() && storage && storage->progress;
}

void ProgressWnd::ShowToaster() {
  if (WindowKind() == kNagKind) {
    // Page completion centres the window; it never slides.
    Create();
    return;
  }
  auto params = std::make_shared<plx::common_ui::popups::ToasterParams>(
      plx::common_ui::popups::ToasterParams::InitDefaults(kToasterParamsKind, 0));
  SetParams(params);
  FitToContent();
  Show(kSlideInMs, kDisplayMs, kSlideOutMs, kSlideStep);
}

void ProgressWnd::CloseToaster() {
  if (quit_question_open_) CloseOpenMessageBox();
  if (WindowKind() == kNagKind) {
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return;
  }
  Hide(true, 0);
}

HWND ProgressWnd::GetHwnd() const { return m_hWnd; }

bool ProgressWnd::Create() {
  if (!m_hWnd) CreateModeless(kPageName, kCreateFlags);
  return true;
}

void ProgressWnd::FitToContent() {
  const HWND window = m_hWnd;
  HELEMENT root = nullptr;
  if (!window || HTMLayoutGetRootElement(window, &root) != HL_OK || !root) return;
  HTMLayoutUpdateElement(root, TRUE);
  HTMLayoutCommitUpdates(window);
  INT min_width = 0;
  INT max_width = 0;
  HTMLayoutGetElementIntrinsicWidths(root, &min_width, &max_width);
  INT height = 0;
  HTMLayoutGetElementIntrinsicHeight(root, max_width, &height);
  if (max_width == width_ && height == height_) return;
  width_ = max_width;
  height_ = height;
  RECT rect{};
  ::GetWindowRect(window, &rect);
  const int shrunk = ResizeAnchored(&rect);
  rect = plx::common_ui::popups::ClampToWorkArea(rect);
  ::MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  if (shrunk != 0 && manager_) manager_->OnToasterMoved(this);
}

void ProgressWnd::SetTitle(plx::mervik::ProgressCallback*, const wchar_t*) {}

void ProgressWnd::SetDescription(plx::mervik::ProgressCallback*, const wchar_t* text) {
  const std::lock_guard<std::mutex> hold(lock_);
  description_ = text ? text : L"";
}

void ProgressWnd::SetProgress(plx::mervik::ProgressCallback*, std::int32_t, std::int32_t percent0) {
  const std::lock_guard<std::mutex> hold(lock_);
  main_percent_.store(static_cast<std::uint32_t>(percent0));
}

void ProgressWnd::ShowProgress(plx::mervik::ProgressCallback*, bool) {}
void ProgressWnd::SetIndeterminate(plx::mervik::ProgressCallback*, bool, std::int32_t) {}

void ProgressWnd::EnableCancel(plx::mervik::ProgressCallback*, bool enable) {
  const std::lock_guard<std::mutex> hold(lock_);
  cancel_allowed_.store(enable);
}

void ProgressWnd::Notify(std::int32_t) {}
