// What the setup's own dialogs (the message box, the progress window) do alike with their windows: show
// themselves topmost at the size of their page's content, centred, in the foreground; and ask for rounded
// corners where the system offers them.
//
// Threading: the GUI thread that owns the dialog.
#pragma once

#include "ui/dialog/pxhtm_dialog.h"

// Sizes the shown dialog to its page's content (600 × 350 for a dimension the page does not give), topmost,
// then centres it on its parent, brings it to the foreground and activates it. Nothing without a page.
void ShowSetupDialogAtContentSize(PxHtm_Dialog& dialog);
// Rounded window corners from Windows 10 build 22000 on; nothing before.
void AskRoundedCorners(HWND window);
