// The setup window's consent request (WM_APP+1003).
#include "ui/setup/window/setup_wnd.h"

// Placeholder until the consent dialog is built: no prompt can be made, which answers null.
LRESULT SetupWnd::OnConsent(WPARAM, LPARAM) { return 0; }
