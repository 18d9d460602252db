#include "script/conditions/system/hardware_conditions.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "base/root/cpu_features.h"
#include "platform/services/devices/devices.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/windows.h"
#include "script/conditions/xml_text.h"
#include "system/hardware/disk_serials.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repcond", "7E10B4A6", line); }

constexpr std::uint8_t kDeviceRegister = 0xA0;
constexpr std::uint8_t kIdentifyDevice = 0xEC;
constexpr DWORD kIdentifySize = 512;

// The first digit sequence of a service-pack text as a number, 0 without one.
unsigned FirstNumber(const wchar_t* text) {
  while (*text && !std::iswdigit(*text)) ++text;
  unsigned n = 0;
  for (; std::iswdigit(*text); ++text) n = n * 10 + static_cast<unsigned>(*text - L'0');
  return n;
}

bool UsesAtaPassThrough(const OSVERSIONINFOEXW& v) {
  if (v.dwMajorVersion >= 6) return true;
  if (v.dwMajorVersion == 5 && v.dwMinorVersion == 2) return true;
  return v.dwMajorVersion == 5 && v.dwMinorVersion == 1 && FirstNumber(v.szCSDVersion) > 1;
}

// Sends IDENTIFY DEVICE; the data stays zero when the call fails.
void Identify(HANDLE drive, bool ata, std::uint8_t (&identify)[512]) {
  DWORD returned = 0;
  if (ata) {
    // The header in its natural layout, the data area right behind it.
    constexpr DWORD offset = sizeof(ATA_PASS_THROUGH_EX);
    std::vector<std::uint8_t> buffer(offset + kIdentifySize, 0);
    ATA_PASS_THROUGH_EX header{};
    header.Length = sizeof header;
    header.AtaFlags = ATA_FLAGS_DATA_IN;
    header.DataTransferLength = kIdentifySize;
    header.TimeOutValue = 2;
    header.DataBufferOffset = offset;
    header.CurrentTaskFile[5] = kDeviceRegister;
    header.CurrentTaskFile[6] = kIdentifyDevice;
    std::memcpy(buffer.data(), &header, sizeof header);
    const DWORD size = static_cast<DWORD>(buffer.size());
    if (DeviceIoControl(drive, IOCTL_ATA_PASS_THROUGH, buffer.data(), size, buffer.data(), size, &returned, nullptr) &&
        returned >= offset + kIdentifySize) {
      std::memcpy(identify, buffer.data() + offset, kIdentifySize);
    }
    return;
  }
  // IDE registers (8 bytes), the 32-bit data size, then the data.
  constexpr DWORD offset = 12;
  std::vector<std::uint8_t> buffer(offset + kIdentifySize, 0);
  buffer[5] = kDeviceRegister;
  buffer[6] = kIdentifyDevice;
  std::memcpy(buffer.data() + 8, &kIdentifySize, 4);
  const DWORD size = static_cast<DWORD>(buffer.size());
  if (DeviceIoControl(drive, IOCTL_IDE_PASS_THROUGH, buffer.data(), size, buffer.data(), size, &returned, nullptr) &&
      returned >= offset + kIdentifySize) {
    std::memcpy(identify, buffer.data() + offset, kIdentifySize);
  }
}

std::uint16_t Word(const std::uint8_t (&identify)[512], int index) {
  return static_cast<std::uint16_t>(identify[2 * index] | (identify[2 * index + 1] << 8));
}

// Whether 512 bytes of IDENTIFY DEVICE data describe a non-rotating disk of ATA-7 or later.
bool IdentifiesSolidState(const std::uint8_t (&identify)[512]) {
  const std::uint16_t major = Word(identify, 80);
  if (major == 0 || major == 0xFFFF) return false;
  int highest = 0;
  for (int bit = 14; bit >= 1; --bit) {
    if (major & (1u << bit)) {
      highest = bit;
      break;
    }
  }
  return highest >= 7 && Word(identify, 217) == 1;
}

}  // namespace

void ConditionHasProcessorFeatures::Load(pugi::xml_node element, ConditionContext&) {
  ecx = xml::ReadNumber(xml::Attribute(element, L"ecx").value_or(std::wstring()));
  edx = xml::ReadNumber(xml::Attribute(element, L"edx").value_or(std::wstring()));
}

void ConditionHasProcessorFeatures::Save(pugi::xml_node element) {
  xml::SetName(element, kName);
  if (ecx != 0) xml::AppendAttribute(element, L"ecx", std::to_wstring(ecx));
  if (edx != 0) xml::AppendAttribute(element, L"edx", std::to_wstring(edx));
}

bool ConditionHasProcessorFeatures::Evaluate(ConditionContext&) {
  const root::cpu_probe_source& source = processor ? *processor : root::real_cpu_source();
  // Without the instruction the query faults; the description says so instead.
  if (!source.cpuid_available()) {
    log::Error(Site(__LINE__), L"ConditionHasProcessorFeatures: exception");
    return false;
  }
  const root::detail::cpuid_regs leaf = source.cpuid(1, 0);
  log::Debug(Site(__LINE__), L"ConditionHasProcessorFeatures: ecx({:x},{:x}), edx({:x},{:x})", ecx, leaf.ecx, edx,
             leaf.edx);
  return (leaf.ecx & ecx) == ecx && (leaf.edx & edx) == edx;
}

void ConditionSystemDiskSsd::Save(pugi::xml_node element) { xml::SetName(element, kName); }

bool ConditionSystemDiskSsd::Evaluate(ConditionContext&) {
  DWORD disk = 0;
  if (utils::GetSystemDiskNumber(&disk) != 0) disk = 0;
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version))) return false;
  wchar_t path[40];
  std::swprintf(path, 40, L"\\\\.\\PhysicalDrive%u", disk);
  const HANDLE drive = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (drive == INVALID_HANDLE_VALUE) {
    log::Debug(Site(__LINE__), L"ConditionSystemDiskSsd: IsSSD=={}", L"FALSE");
    return false;
  }
  std::uint8_t identify[512] = {};
  Identify(drive, UsesAtaPassThrough(version), identify);
  CloseHandle(drive);
  const bool ssd = IdentifiesSolidState(identify);
  log::Debug(Site(__LINE__), L"ConditionSystemDiskSsd: IsSSD=={}", ssd ? L"TRUE" : L"FALSE");
  return ssd;
}

}  // namespace plx::repository
