// A second process of the machine for the registered-message tests: registers the name given and exits
// with its id, or with 0x80000000 | the error when the registration fails.
#include "platform/base/errors.h"
#include "platform/gui/messages/window_messages.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const UINT id = RegisterWindowMessageW(argv[1]);
  return id ? static_cast<int>(id) : static_cast<int>(0x80000000u | GetLastError());
}
