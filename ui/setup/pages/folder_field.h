// A page's folder field with its browse button, as the components and removal tool pages show it: the folder
// picker started at the field's text and filling it, and the key event that stands for a key the field has taken
// (after which the page checks the field again).
//
// Threading: GUI thread of the setup window (the picker is modal over it).
#pragma once

#include <string>

#include "platform/htmlayout.h"

class PxBehav_Setup;

// The folder picker started at the text of the field `field_id`: true when a folder was picked, which is then
// the field's value and `folder`. A cancelled picker leaves the field and `folder` as they were.
bool PickFolderIntoField(PxBehav_Setup& page, const char* field_id, std::wstring& folder);

// The key event comes after the field it targets has taken the key. The machine's HTML engine types a character
// after the key's route, so no handled phase reaches the page; the key's release, which follows the typed
// character, stands for it.
bool FieldHasTakenKey(const HL_KEY_PARAMS& params);
