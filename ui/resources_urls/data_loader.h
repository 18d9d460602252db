// The bridges from the resource modules to the HTML engine: the process-wide data loader that answers every
// "res:" URL a page refers to, and the master style sheet "res:common.css" that every document gets.
//
// Thread safety: the GUI thread (the engine calls the loader there, inside its loads).
#pragma once

#include "platform/htmlayout.h"

// The engine's data loader: supplies the bytes of a "res:" URL with HTMLayoutDataReady and answers TRUE;
// FALSE (nothing written) when the loader finds nothing, so the engine loads the URL itself.
BOOL CALLBACK ResDataLoader(HWND window, LPCWSTR uri, UINT kind, LPVOID param);

// Loads "res:common.css" and, only when it is found, installs ResDataLoader and appends the sheet to the
// engine's master style sheet. True when the sheet was applied.
bool ApplyMasterStyleSheet();
