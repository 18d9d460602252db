#include "base/root/queries/screen_reader.h"

#include <cwctype>
#include <map>
#include <string>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/processes/processes.h"

namespace plx::root {

DWORD DetectScreenReader(DWORD* code) {
  DWORD found = ScreenReaderUnknown;
  if (code) *code = found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return GetLastError();

  const std::map<std::wstring, DWORD> readers = {
      {L"narrator.exe", ScreenReaderNarrator},    {L"jfw.exe", ScreenReaderJaws},
      {L"wineyes.exe", ScreenReaderWindowEyes},   {L"blwd.exe", ScreenReaderBlwd},
      {L"pctalker.exe", ScreenReaderPcTalker},    {L"blindows.exe", ScreenReaderBlindows},
      {L"pcvoz.exe", ScreenReaderPcVoz},          {L"winmonitor.exe", ScreenReaderWinMonitor},
      {L"nvda.exe", ScreenReaderNvda},
  };
  found = NoScreenReader;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    std::wstring name(entry.szExeFile);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (const auto it = readers.find(name); it != readers.end()) found = it->second;
  }
  CloseHandle(snapshot);
  if (code) *code = found;
  return 0;
}

}  // namespace plx::root
