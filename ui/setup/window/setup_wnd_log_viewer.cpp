// The setup window's log viewer request (WM_APP+1001): one viewer at a time in the process.
#include <atomic>
#include <optional>

#include "engine/gui/setup_gui_messages.h"
#include "ui/setup/app/setup_app.h"
#include "ui/setup/dialogs/log_viewer/log_wnd.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

constexpr wchar_t kLogViewerPage[] = L"IDR_HTM_LOG_VIEWER";

// A request while a viewer is open (the viewer's own modal loop takes the engine's sent messages) answers null.
std::atomic<bool> g_viewer_open{false};

}  // namespace

LRESULT SetupWnd::OnLogViewer(WPARAM wparam) {
  if (wparam != 0 || g_viewer_open.load()) return 0;
  if (SetupApp* app = SetupApp::Current()) app->SyncLanguage();
  g_viewer_open = true;
  std::optional<LogWnd> viewer(std::in_place, m_hWnd);
  const INT_PTR shown = viewer->ShowModalPage(kLogViewerPage);
  const LRESULT result = shown == 0 ? plx::mervik::MakeHeapAnswer(viewer->Answer) : 0;
  g_viewer_open = false;
  viewer.reset();
  return result;
}
