// Test peer: the Kernvit and Vtu services in a process of their own.
//   platform_service_peer <endpoint> <ready event> <record file> [Procedure=answers]...
//     a plain process under the caller's account: serves both interfaces on the endpoint, publishes them in
//     the endpoint mapper, sets the named event and answers from the script until it is ended;
//   platform_service_peer --service <endpoint> <record file> [Procedure=answers]...
//     the same as an installed service, under the service's account: it reports running once it serves, and
//     a stop answers the held calls and ends it.
// Every call received is appended to the record file. Exit codes: 2 bad command line, 3 the endpoint could
// not be served.
#include <string>

#include "platform/base/wide.h"
#include "platform/windows.h"
#include "services/platform_clients/tests/scripted_service.h"
#include "tests/support/peers/service_shell.h"

namespace {

void prepare(const wchar_t* record, int argc, wchar_t** argv, int first_entry) {
  pxp::testing::scripted_service& service = pxp::testing::scripted_service::instance();
  service.record_to(plx::platform::to_utf8(record));
  for (int i = first_entry; i < argc; ++i) service.script(plx::platform::to_utf8(argv[i]));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  pxp::testing::scripted_service& service = pxp::testing::scripted_service::instance();
  if (std::wstring(argv[1]) == L"--service") {
    prepare(argv[3], argc, argv, 4);
    const std::wstring endpoint = argv[2];
    return plx::testing::service_shell::run_service([&] { return service.serve(endpoint) == RPC_S_OK; },
                                                    [&] { service.reset(); });
  }
  prepare(argv[3], argc, argv, 4);
  if (service.serve(argv[1]) != RPC_S_OK) return 3;
  if (HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2])) SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}
