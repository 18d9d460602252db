// Test peer: one engine's single-instance guard (secure_mutex_test.cpp). "try": exits 0 when Take(0) won,
// 1 when it did not. "hold": takes it, signals the named event argv[2], waits for the named event argv[3],
// releases and exits 0 (2 when it could not take it).
#include <string>

#include "engine/state/secure_mutex.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 3;
  plx::mervik::SecureMutex mutex(plx::mervik::kEngineMutexObjectId);
  const std::wstring mode = argv[1];
  if (mode == L"try") return mutex.Take(0) ? 0 : 1;
  if (mode != L"hold" || argc < 4) return 3;
  if (!mutex.Take(0)) return 2;
  HANDLE holding = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
  if (!holding || !release) return 3;
  SetEvent(holding);
  WaitForSingleObject(release, INFINITE);
  mutex.Release();
  CloseHandle(holding);
  CloseHandle(release);
  return 0;
}
