// A program of the machine that raises an exception nobody handles: "raise <hex code>", optionally after
// installing a vectored handler that continues everything ("raise <hex code> noncontinuable"); or, with an
// unhandled-exception filter that answers <answer> and writes what it saw to stderr, causes a fault:
// "fault write|read|execute|illegal|divide|raise|resume|nested|deep <answer>" ("resume" moves the instruction
// pointer to a function that ends the process with 77; "nested" faults inside the filter; "deep" uses a MiB
// of stack in the filter); or, with a vectored
// handler and a filter that report C++ throws on stderr, throws std::bad_alloc: "throw caught|uncaught" (a caught
// one ends with 0 when the catch saw the object the handler saw).
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cwchar>
#include <new>
#include <string>
#include <typeinfo>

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
bool g_deep = false;

// More than a signal's stack holds.
__attribute__((noinline)) void use_stack() {
  volatile char block[4 << 20];
  for (std::size_t i = 0; i < sizeof block; i += 4096) block[i] = 1;
}

[[noreturn]] void resumed() { ExitProcess(77); }

LONG WINAPI report_filter(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
  std::fprintf(stderr, "filter %08X %u", static_cast<unsigned>(r.ExceptionCode), static_cast<unsigned>(r.NumberParameters));
  for (DWORD i = 0; i < r.NumberParameters; ++i) std::fprintf(stderr, " %llx", static_cast<unsigned long long>(r.ExceptionInformation[i]));
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  if (g_nested) write_zero();
  if (g_deep) use_stack();
  if (g_resume) {
    pointers->ContextRecord->Rip = reinterpret_cast<DWORD64>(&resumed);
    pointers->ContextRecord->Rsp = (pointers->ContextRecord->Rsp & ~DWORD64{0xF}) - 8;
  }
  return g_answer;
}

constexpr DWORD k_cpp_exception = 0xE06D7363;

void report_throw(const char* who, const EXCEPTION_RECORD& r) {
  std::fprintf(stderr, "%s %08X %u %llx %s\n", who, static_cast<unsigned>(r.ExceptionCode),
               static_cast<unsigned>(r.NumberParameters), static_cast<unsigned long long>(r.ExceptionInformation[0]),
               reinterpret_cast<const std::type_info*>(r.ExceptionInformation[2])->name());
  std::fflush(stderr);
}

const void* g_thrown_seen = nullptr;

LONG NTAPI throw_handler(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
  if (r.ExceptionCode == k_cpp_exception && r.NumberParameters == 3) {
    report_throw("handler", r);
    g_thrown_seen = reinterpret_cast<const void*>(r.ExceptionInformation[1]);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI throw_filter(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
  report_throw("filter", r);
  // The unhandled one carries the object the first chance saw.
  std::fprintf(stderr, "same object %d\n", reinterpret_cast<const void*>(r.ExceptionInformation[1]) == g_thrown_seen);
  std::fflush(stderr);
  return EXCEPTION_CONTINUE_SEARCH;
}

int throw_bad_alloc(bool caught) {
  AddVectoredExceptionHandler(1, throw_handler);
  SetUnhandledExceptionFilter(throw_filter);
  if (!caught) throw std::bad_alloc();
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc& e) {
    return &e == g_thrown_seen ? 0 : 4;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wcscmp(argv[1], L"fault") == 0) {
    g_answer = static_cast<LONG>(std::wcstol(argv[3], nullptr, 10));
    const std::wstring kind = argv[2];
    g_resume = kind == L"resume";
    g_nested = kind == L"nested";
    g_deep = kind == L"deep";
    SetUnhandledExceptionFilter(report_filter);
    if (kind == L"write" || kind == L"resume" || kind == L"nested" || kind == L"deep") write_zero();
    if (kind == L"read") return read_zero();
    if (kind == L"execute") reinterpret_cast<void (*)()>(g_null)();
    if (kind == L"illegal") __builtin_trap();
    if (kind == L"divide") return divide_by_zero();
    if (kind == L"raise") RaiseException(0xE0000044, 0, 0, nullptr);
    return 3;  // only a continued exception gets here
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"throw") == 0) return throw_bad_alloc(std::wcscmp(argv[2], L"caught") == 0);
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
