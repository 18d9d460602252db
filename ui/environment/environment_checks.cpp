// The low-performance check and the screen-reader detection.
#include "ui/environment/environment_checks.h"

#include <array>
#include <locale>
#include <string>

namespace {

// 600 MHz and below (but known) is too slow for page animations.
constexpr long kSlowProcessorMhz = 600;
constexpr int kSmallScreenHeight = 700;

// The processor speed in MHz: -1 when the key cannot be opened, 0 when "~MHz" cannot be read.
long ReadProcessorMhz() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return -1;
  }
  DWORD mhz = 0;
  DWORD type = 0;
  DWORD size = sizeof(mhz);
  const LSTATUS status = RegQueryValueExW(key, L"~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(mhz)) return 0;
  return static_cast<long>(mhz);
}

long ProcessorMhz() {
  static const long mhz = ReadProcessorMhz();  // read once per process; the initialisation is thread-safe
  return mhz;
}

struct KnownReader {
  const wchar_t* executable;
  DWORD id;
};

constexpr std::array<KnownReader, 8> kKnownReaders{{
    {L"nvda.exe", kScreenReaderNvda},
    {L"jfw.exe", kScreenReaderJfw},
    {L"wineyes.exe", kScreenReaderWinEyes},
    {L"blwd.exe", kScreenReaderBlwd},
    {L"pctalker.exe", kScreenReaderPcTalker},
    {L"blindows.exe", kScreenReaderBlindows},
    {L"pcvoz.exe", kScreenReaderPcVoz},
    {L"winmonitor.exe", kScreenReaderWinMonitor},
}};

DWORD KnownReaderId(const WCHAR* executable) {
  std::wstring name(executable);
  const std::locale& classic = std::locale::classic();
  for (wchar_t& c : name) c = std::tolower(c, classic);
  for (const KnownReader& reader : kKnownReaders) {
    if (name == reader.executable) return reader.id;
  }
  return kNoScreenReader;
}

}  // namespace

bool IsLowPerformanceMachine() {
  if (GetSystemMetrics(SM_REMOTESESSION) != 0) return true;
  if (GetSystemMetrics(SM_CYSCREEN) <= kSmallScreenHeight) return true;
  const long mhz = ProcessorMhz();
  return mhz >= 1 && mhz <= kSlowProcessorMhz;
}

DWORD DetectScreenReader() {
  BOOL reader = FALSE;
  if (!SystemParametersInfoW(SPI_GETSCREENREADER, 0, &reader, 0) || reader != 1) return kNoScreenReader;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return kScreenReaderUnlisted;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD id = kNoScreenReader;
  if (!Process32FirstW(snapshot, &entry)) {
    id = kScreenReaderUnlisted;
  } else {
    do {
      id = KnownReaderId(entry.szExeFile);
    } while (id == kNoScreenReader && Process32NextW(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return id;
}
