// Test peer: the Kernvit and Vtu services in a process of their own.
//   platform_service_peer <endpoint> <ready event> <record file> [Procedure=answers]...
// Serves both interfaces on the endpoint, publishes them in the endpoint mapper, sets the named event and
// answers from the script until it is ended; every call received is appended to the record file.
// Exit codes: 2 bad command line, 3 the endpoint could not be served.
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "services/platform_clients/tests/scripted_service.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  pxp::testing::scripted_service& service = pxp::testing::scripted_service::instance();
  service.record_to(plx::platform::to_utf8(argv[3]));
  for (int i = 4; i < argc; ++i) service.script(plx::platform::to_utf8(argv[i]));
  if (service.serve(argv[1]) != RPC_S_OK) return 3;
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2])) SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}
