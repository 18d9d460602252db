// main() of our Windows programs. A program defines wmain or wWinMain; main attaches the process to its
// machine, makes uncaught C++ exceptions end as unhandled exceptions, runs the program's own exit when that
// returns and ends through ExitProcess with the program's 32-bit result.
#include <cstdio>
#include <cstring>

#include "platform/modules/detail/module_table.h"
#include "platform/processes/detail/cpp_throws.h"
#include "platform/modules/modules.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "platform/processes/program_usage.h"

extern "C++" int wmain(int argc, wchar_t** argv) __attribute__((weak));
extern "C++" const char* program_usage() __attribute__((weak));
extern "C++" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show)
    __attribute__((weak));

int main(int argc, char** argv) {
  if (program_usage && argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(program_usage(), stdout);
    return 0;
  }
  plx::platform::enter_program();
  // The main thread is one the machine knows from the start, as other threads find it by id (OpenThread).
  HANDLE main_thread = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS)) {
    CloseHandle(main_thread);
  }
  plx::platform::detail::raise_uncaught_cpp_exceptions();
  int result = 1;
  if (wWinMain) {
    result = wWinMain(GetModuleHandleW(nullptr), nullptr, plx::platform::command_line_arguments(), 1);
  } else if (wmain) {
    int wide_argc = 0;
    wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &wide_argc);
    result = wmain(wide_argc, wide_argv);
  }
  // Returning from main runs the program's own exit first, as the C library's exit does on Windows.
  plx::platform::detail::exit_main_program();
  ExitProcess(static_cast<UINT>(result));
}
