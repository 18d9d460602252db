// A program of the machine that sends one control to a device: device_peer <path> <code> [<input hex>].
// Its exit code is 0 when the control succeeded, else the control's (or the open's) error.
#include <cwchar>
#include <string>
#include <vector>

#include "platform/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> input;
  const std::wstring hex = argc > 3 ? argv[3] : L"";
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    input.push_back(static_cast<BYTE>(std::wcstoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  const HANDLE device = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  BYTE out[16];
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 0)),
                                  input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()), out,
                                  sizeof out, &returned, nullptr);
  const DWORD error = ok ? 0 : GetLastError();
  CloseHandle(device);
  return static_cast<int>(error);
}
