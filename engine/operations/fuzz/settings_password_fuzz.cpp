// Fuzz target: the settings response file read from arbitrary bytes and a password checked against it. With
// the mask's password bit set and no stored hash, a file that is not exactly 20 bytes never lets a password
// pass; a stored hash made of the bytes never crashes the check.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/operations/gui/settings_password.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool attached = (plx::repository::fuzzing::AttachFuzzMachine(), true);
  (void)attached;
  const wchar_t* path = L"C:\\plxResp.dat";
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  if (size && !WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr)) std::abort();
  CloseHandle(file);

  plx::mervik::PasswordCheckData check;
  check.mask_set = true;
  check.response = plx::mervik::ReadResponseFile(path);
  if (!check.response || check.response->size() != std::min<std::size_t>(size, 21)) std::abort();
  for (const wchar_t* password : {L"", L"secret", L"\U0001F600"}) {
    const bool accepted = plx::mervik::IsSettingsPasswordAccepted(check, password);
    if (accepted && size != plx::mervik::kResponseFileSize) std::abort();
  }
  if (plx::mervik::ResponseFileSetsPassword(check.response) != (size == 20 && (data[0] & 1))) std::abort();

  // The same bytes as a stored hash text: compared, never trusted for its length alone.
  check.stored_hash = std::wstring(data, data + size);
  (void)plx::mervik::IsSettingsPasswordAccepted(check, L"secret");
  return 0;
}
