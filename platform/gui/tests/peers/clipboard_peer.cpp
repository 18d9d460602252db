// Peer program on the session's clipboard:
//   clipboard_peer copy <file>  — puts the UTF-8 text of the file on the clipboard as CF_UNICODETEXT;
//   clipboard_peer read <file>  — writes the clipboard's CF_UNICODETEXT text (up to its zero unit) to the file
//                                 as UTF-8;
//   clipboard_peer hold <ready event> <stop event> — keeps the clipboard open until the stop event is set.
// Exit code 0 on success; otherwise the step that failed (10 + n) and its last error in the high word.
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/windows.h"

namespace {

int failed(int step) { return static_cast<int>((GetLastError() & 0xFFFF) << 16) | (10 + step); }

bool read_file(const wchar_t* path, std::string& text) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return true;
}

bool write_file(const wchar_t* path, const std::string& text) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  CloseHandle(file);
  return ok;
}

int copy(const wchar_t* path) {
  std::string text;
  if (!read_file(path, text)) return failed(0);
  std::vector<std::uint8_t> units = plx::platform::to_utf16le(plx::platform::from_utf8(text));
  units.push_back(0);
  units.push_back(0);
  if (!OpenClipboard(nullptr)) return failed(1);
  if (!EmptyClipboard()) return failed(2);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units.size());
  if (!block) return failed(3);
  std::memcpy(GlobalLock(block), units.data(), units.size());
  GlobalUnlock(block);
  if (!SetClipboardData(CF_UNICODETEXT, block)) {
    GlobalFree(block);
    return failed(4);
  }
  if (!CloseClipboard()) return failed(5);
  return 0;
}

int read(const wchar_t* path) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return failed(0);
  if (!OpenClipboard(nullptr)) return failed(1);
  const HANDLE block = GetClipboardData(CF_UNICODETEXT);
  if (!block) return failed(2);
  const auto* units = static_cast<const std::uint8_t*>(GlobalLock(block));
  const SIZE_T size = GlobalSize(block);
  // The text ends at its first zero unit; the block's size bounds the search.
  SIZE_T length = 0;
  while (length + 1 < size && (units[length] != 0 || units[length + 1] != 0)) length += 2;
  const std::wstring text = plx::platform::from_utf16le(units, length);
  GlobalUnlock(block);
  if (!CloseClipboard()) return failed(3);
  if (!write_file(path, plx::platform::to_utf8(text))) return failed(4);
  return 0;
}

int hold(const wchar_t* ready_name, const wchar_t* stop_name) {
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name);
  const HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, stop_name);
  if (!ready || !stop) return failed(0);
  if (!OpenClipboard(nullptr)) return failed(1);
  SetEvent(ready);
  WaitForSingleObject(stop, INFINITE);
  if (!CloseClipboard()) return failed(2);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"copy") == 0) return copy(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"read") == 0) return read(argv[2]);
  if (argc == 4 && std::wcscmp(argv[1], L"hold") == 0) return hold(argv[2], argv[3]);
  return 100;
}
