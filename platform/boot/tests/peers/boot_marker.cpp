// A boot-execute program for the restart tests: writes its command line to the file named by its first
// argument, and whether the file named by its second argument still exists, then exits with 7.
#include <string>

#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const bool present = GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES;
  HANDLE h = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  std::string text = present ? "present" : "absent";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return 7;
}
