// Writes this process's variant-1 machine fingerprint (16 bytes) to the file named by its argument.
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "system/hardware/midex.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::uint8_t fingerprint[16] = {};
  if (plx::utils::ComputeMidex(1, fingerprint, nullptr, nullptr) != 0) return 3;
  HANDLE out = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, fingerprint, sizeof fingerprint, &written, nullptr);
  CloseHandle(out);
  return ok && written == sizeof fingerprint ? 0 : 5;
}
