// A program of the machine that raises an exception nobody handles: "raise <hex code>", optionally after
// installing a vectored handler that continues everything ("raise <hex code> noncontinuable"); or, with an
// unhandled-exception filter that answers <answer> and writes what it saw to stderr, causes a fault:
// "fault write|read|execute|illegal|divide|raise|resume|nested <answer>" ("resume" moves the instruction
// pointer to a function that ends the process with 77; "nested" faults inside the filter).
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/processes/processes.h"
#include "platform/processes/unhandled_filter.h"

namespace {

LONG NTAPI continue_everything(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_EXECUTION; }

volatile int g_zero = 0;
volatile std::uintptr_t g_null = 0;

// The faults themselves, not the sanitizers' reports of them.
[[gnu::no_sanitize("address", "undefined")]] void write_zero() { *reinterpret_cast<volatile int*>(g_null) = 1; }
[[gnu::no_sanitize("address", "undefined")]] int read_zero() { return *reinterpret_cast<volatile int*>(g_null); }
[[gnu::no_sanitize("undefined")]] int divide_by_zero() { return 10 / g_zero; }

LONG g_answer = 0;
bool g_resume = false;
bool g_nested = false;

[[noreturn]] void resumed() { ExitProcess(77); }

LONG WINAPI report_filter(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
  std::fprintf(stderr, "filter %08X %u", static_cast<unsigned>(r.ExceptionCode), static_cast<unsigned>(r.NumberParameters));
  for (DWORD i = 0; i < r.NumberParameters; ++i) std::fprintf(stderr, " %llx", static_cast<unsigned long long>(r.ExceptionInformation[i]));
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  if (g_nested) write_zero();
  if (g_resume) {
    pointers->ContextRecord->Rip = reinterpret_cast<DWORD64>(&resumed);
    pointers->ContextRecord->Rsp = (pointers->ContextRecord->Rsp & ~DWORD64{0xF}) - 8;
  }
  return g_answer;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wcscmp(argv[1], L"fault") == 0) {
    g_answer = static_cast<LONG>(std::wcstol(argv[3], nullptr, 10));
    const std::wstring kind = argv[2];
    g_resume = kind == L"resume";
    g_nested = kind == L"nested";
    SetUnhandledExceptionFilter(report_filter);
    if (kind == L"write" || kind == L"resume" || kind == L"nested") write_zero();
    if (kind == L"read") return read_zero();
    if (kind == L"execute") reinterpret_cast<void (*)()>(g_null)();
    if (kind == L"illegal") __builtin_trap();
    if (kind == L"divide") return divide_by_zero();
    if (kind == L"raise") RaiseException(0xE0000044, 0, 0, nullptr);
    return 3;  // only a continued exception gets here
  }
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
