// The setup window's hand-over to its page behaviours: data that arrived for a page, a loaded document and
// the window's broadcast go to every attached page behaviour of the application's list.
#include <functional>

#include "ui/setup/app/setup_app.h"
#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

// The application's page behaviours that are bound to an element, in the list's order.
void ForEachAttachedPageBehaviour(const std::function<void(PxBehav_Setup&)>& call) {
  SetupApp* app = SetupApp::Current();
  if (!app) return;
  for (const auto& behaviour : app->Behaviours())
    if (auto* page = dynamic_cast<PxBehav_Setup*>(behaviour.get()); page && page->IsAttached()) call(*page);
}

}  // namespace

void SetupWnd::ForwardDataArrived(HL_DATA_LOADED& notification) {
  ForEachAttachedPageBehaviour([&](PxBehav_Setup& page) { page.OnDataArrived(&notification); });
}

LRESULT SetupWnd::OnDocumentLoaded(UINT root_uid) {
  const LRESULT result = PxHtm_Dialog::OnDocumentLoaded(root_uid);
  const HWND window = m_hWnd;
  ForEachAttachedPageBehaviour([&](PxBehav_Setup& page) { page.OnDocumentLoaded(root_uid, window); });
  return result;
}

LRESULT SetupWnd::OnBroadcast(WPARAM code) {
  const HWND window = m_hWnd;
  ForEachAttachedPageBehaviour([&](PxBehav_Setup& page) { page.OnBroadcast(window, static_cast<UINT>(code)); });
  return 1;
}
