// Peer program: reg_writer — writes subkeys "HKCU\Software\Crash\k<i>" with a value "data" of i % 997 + 1
// bytes, each byte i & 0xFF, forever, so that a test can kill it in the middle of a write.
#include <string>
#include <vector>

#include "platform/windows.h"

int wmain(int, wchar_t**) {
  for (DWORD i = 1;; ++i) {
    const std::wstring key = L"Software\\Crash\\k" + std::to_wstring(i);
    const std::vector<BYTE> data(i % 997 + 1, static_cast<BYTE>(i & 0xFF));
    if (RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"data", REG_BINARY, data.data(),
                        static_cast<DWORD>(data.size())) != ERROR_SUCCESS) {
      return 1;
    }
  }
}
