// Peer program of the syncer's tests, installed as the setup folder's "mervik.exe": writes the command line
// it received (UTF-8) to "C:\Setup\engine-command.txt" and exits with the decimal code that
// "C:\Setup\engine-exit.txt" holds (99 when there is none).
#include <string>

#include "framework/strings/conversions.h"
#include "platform/windows.h"

int wmain(int, wchar_t**) {
  const std::string command_line = plx::strings::to_narrow_utf8(GetCommandLineW());
  HANDLE file = CreateFileW(L"C:\\Setup\\engine-command.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD count = 0;
  WriteFile(file, command_line.data(), static_cast<DWORD>(command_line.size()), &count, nullptr);
  CloseHandle(file);
  HANDLE code_file = CreateFileW(L"C:\\Setup\\engine-exit.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 0, nullptr);
  if (code_file == INVALID_HANDLE_VALUE) return 99;
  char text[16] = {};
  ReadFile(code_file, text, sizeof text - 1, &count, nullptr);
  CloseHandle(code_file);
  return std::atoi(text);
}
