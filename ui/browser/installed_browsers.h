// The browsers installed on the machine, found from their registrations: each hive's
// "SOFTWARE\RegisteredApplications", the capabilities' "URLAssociations\http" ProgId and that ProgId's open
// command; and the open commands of a family's installed browsers.
//
// In a service context the user's hive is read through HKEY_USERS under the SID of the active session's user.
// Registry errors inside one hive make that hive or entry contribute nothing; failing to get the session
// user's token raises the system layer's error.
//
// Thread safety: stateless; any thread (callers use the GUI thread).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::ui::browser {

struct InstalledBrowser {
  DWORD id = 0;                 // a table id, never 0 in a list
  std::wstring open_command;    // the default value of the ProgId's shell\open\command
  std::wstring registered_name; // the application's name up to its first ".", its "ApplicationName" or "MicrosoftEdge"
  std::wstring prog_id;         // what the browser registers for "http"
};

// Fills `browsers` (appending) and answers whether it is not empty; sorted by ProgId, each ProgId once.
bool EnumerateInstalledBrowsers(std::vector<InstalledBrowser>& browsers, bool service_context);

// The open commands of the installed browsers whose id shares a bit with `family_mask`, in enumeration order.
std::vector<std::wstring> GetBrowserCommands(DWORD family_mask);

}  // namespace plx::ui::browser
