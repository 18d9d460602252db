// A second process of the machine for the desktop tests. Modes (exit code 0 on success, else the error):
//   open <desktop> <access>          opens the desktop with the access (hex) and closes it again
//   input-is <desktop>               the session's input desktop has that name (1 when it is another)
//   hold <desktop> <ready>           creates the desktop, sets event <ready> and keeps it until killed
//   show <desktop> <ready>           the same, having made the desktop the input desktop
#include <cwchar>
#include <string>

#include "platform/gui/desktops/desktops.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/machine/time/time.h"
#include "platform/base/wide.h"

namespace {

int error_code() { return static_cast<int>(GetLastError()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"open" && argc == 4) {
    HDESK desktop = OpenDesktopW(argv[2], 0, FALSE, static_cast<ACCESS_MASK>(std::wcstoul(argv[3], nullptr, 16)));
    if (!desktop) return error_code();
    return CloseDesktop(desktop) ? 0 : error_code();
  }
  if (mode == L"input-is") {
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!input) return error_code();
    wchar_t name[64] = {};
    DWORD needed = 0;
    if (!GetUserObjectInformationW(input, UOI_NAME, name, sizeof(name), &needed)) return error_code();
    CloseDesktop(input);
    return plx::platform::iequals(name, argv[2]) ? 0 : 1;
  }
  if ((mode == L"hold" || mode == L"show") && argc == 4) {
    HDESK desktop = CreateDesktopW(argv[2], nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!desktop || !ready) return error_code();
    if (mode == L"show" && !SwitchDesktop(desktop)) return error_code();
    if (!SetEvent(ready)) return error_code();
    Sleep(INFINITE);
  }
  return 2;
}
