// A program of the machine that raises an exception nobody handles: "raise <hex code>", optionally after
// installing a vectored handler that continues everything ("raise <hex code> noncontinuable").
#include <cwchar>

#include "platform/processes/structured_exceptions.h"

namespace {

LONG NTAPI continue_everything(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_EXECUTION; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || std::wcscmp(argv[1], L"raise") != 0) return 2;
  const DWORD code = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 16));
  DWORD flags = 0;
  if (argc > 3 && std::wcscmp(argv[3], L"noncontinuable") == 0) {
    AddVectoredExceptionHandler(1, continue_everything);
    flags = EXCEPTION_NONCONTINUABLE;
  }
  RaiseException(code, flags, 0, nullptr);
  return 3;  // only a continued exception gets here
}
