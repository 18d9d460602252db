// The destination folder of an installation: whether a folder text is acceptable as the installation folder
// (and, when not, why), and the system's folder picker. The components, removal tool and compatibility pages
// share them; the pages mark their folder field and choose their messages from the reasons.
//
// Threading: GUI thread (the picker is modal over its owner; the check reads the run's setup data).
#pragma once

#include <string>

#include "platform/windows.h"

// True when `folder` is acceptable. Each reason output may be null; only the reason that applies is set to
// true, the others are left as they were. A text holding ";" is refused with no reason. Never throws, never
// shows anything.
bool IsValidInstallFolder(const std::wstring& folder, bool* not_absolute, bool* forbidden, bool* not_empty,
                          bool* case_sensitive);

// The error box of a refused folder over the setup window: "cannot be installed into the folder", with the
// first reason that applies (not absolute, forbidden, not empty) as its second line, none otherwise.
void ShowInstallFolderError(bool not_absolute, bool forbidden, bool not_empty);

// Lets the user pick a folder over the setup window; true when one was picked, `folder` then holds it. A
// cancelled or failed picker leaves `folder` unchanged.
bool BrowseForFolder(std::wstring& folder);

// Shows the folder picker over `owner` and writes the picked folder into `buffer` (at least 260 characters).
bool ShowFolderPicker(HWND owner, wchar_t* buffer);
