// The shutdown blocker program: notifies the product's tray icon, refreshes the shell's associations, or refuses
// the end of the session while the engine runs, as its command line asks; it always ends with 0.
#include "shutdownblock/haltrun_actions.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int count = 0;
  LPWSTR* elements = CommandLineToArgvW(GetCommandLineW(), &count);
  if (elements) {
    static plx::haltrun::command c;  // two 1000-character buffers: kept off the stack
    plx::haltrun::parse_command(count, elements, c);
    switch (c.kind) {
      case plx::haltrun::command_kind::notify_ui:
        plx::haltrun::notify_ui(c);
        break;
      case plx::haltrun::command_kind::refresh_desktop:
        plx::haltrun::refresh_desktop(c);
        break;
      case plx::haltrun::command_kind::blocker:
        plx::haltrun::run_blocker(c);
        break;
      case plx::haltrun::command_kind::none:
        break;
    }
    LocalFree(elements);
  }
  ExitProcess(0);
}
