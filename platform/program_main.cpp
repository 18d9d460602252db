// main() of our Windows programs. A program defines wmain or wWinMain; main attaches the process to its
// machine and ends through ExitProcess with the program's 32-bit result.
#include "platform/modules.h"
#include "platform/processes.h"

extern "C++" int wmain(int argc, wchar_t** argv) __attribute__((weak));
extern "C++" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show)
    __attribute__((weak));

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  plx::platform::enter_program();
  int result = 1;
  if (wWinMain) {
    result = wWinMain(GetModuleHandleW(nullptr), nullptr, plx::platform::command_line_arguments(), 1);
  } else if (wmain) {
    int wide_argc = 0;
    wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &wide_argc);
    result = wmain(wide_argc, wide_argv);
  }
  ExitProcess(static_cast<UINT>(result));
}
