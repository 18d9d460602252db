// A second process that broadcasts one event to a slow asynchronous handler and returns from its main at once:
//   slow_handler_peer MARKER
// The handler writes the file MARKER when it has finished; it can only have done so before the process ended
// when the bus waited for it while the module went away.
#include <string>

#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/machine/time/time.h"
#include "routing/client/client.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  static plx::event_routing::cookie_ptr cookie;  // released by the program's exit, after main
  const std::wstring marker = argv[1];
  cookie = plx::event_routing::RegisterEventHandler(
      "peer.slow",
      [marker](auto&&...) {
        Sleep(200);
        HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "done", 4, &written, nullptr);
        CloseHandle(file);
      },
      "slow handler");
  plx::event_routing::Broadcast("peer.slow", nullptr, {});
  return 0;
}
