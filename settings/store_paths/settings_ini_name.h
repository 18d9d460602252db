// The file name of the main settings store of the running product. A small piece of the install-script
// model's services that the store paths need before that subsystem exists.
//
// Threading: any thread; computed once.
#pragma once

#include <string>

// "rider5.ini" for the Dorad brand, "settings.ini" for every other one.
const std::wstring& GetSettingsIniName();
