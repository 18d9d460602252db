// The setup window's log viewer request (WM_APP+1001).
#include "ui/setup/window/setup_wnd.h"

// Placeholder until the log viewer is built: no viewer can be made, which answers null.
LRESULT SetupWnd::OnLogViewer(WPARAM) { return 0; }
