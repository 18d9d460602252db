// The product's service program: its service part and the choice of role (product_service.h).
#include "tests/support/peers/product_service.h"

#include <string>

#include "platform/windows.h"
#include "tests/support/peers/service_shell.h"

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"--process") {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready || !serve_tasks(argv[2])) return 3;
    SetEvent(ready);
    for (;;) Sleep(INFINITE);
  }
  return plx::testing::service_shell::run_service([] { return serve_tasks(std::wstring()); }, [] { stop_serving_tasks(); });
}
