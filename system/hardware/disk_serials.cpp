#include "system/hardware/disk_serials.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/locales/code_pages.h"
#include "platform/com/com.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/volumes/volumes.h"

namespace plx::utils {
namespace {

constexpr DWORD k_storage_query_property = CTL_CODE(0x2D, 0x500, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD k_storage_get_device_number = CTL_CODE(0x2D, 0x420, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD k_smart_get_version = CTL_CODE(0x07, 0x20, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD k_smart_rcv_drive_data = CTL_CODE(0x07, 0x22, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD k_scsi_miniport = CTL_CODE(0x04, 0x402, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD k_scsi_identify_control = 0x1B0501;
constexpr std::size_t k_serial_chars = 20;
constexpr std::size_t k_identify_offset = 36;       // identify words 10 to 19 in a drive-data reply
constexpr std::size_t k_scsi_identify_offset = 64;  // the same behind the miniport's control header
constexpr std::uint8_t k_identify = 0xEC;
constexpr std::uint8_t k_identify_packet = 0xA1;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(std::string text) {
  std::size_t first = 0;
  while (first < text.size() && is_space(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && is_space(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// At most 20 characters of a NUL-terminated text inside `size` bytes, trimmed.
std::string bounded_text(const std::uint8_t* data, std::size_t size) {
  std::size_t n = 0;
  while (n < size && n < k_serial_chars && data[n] != 0) ++n;
  return trim(std::string(reinterpret_cast<const char*>(data), n));
}

// The identify serial: 20 bytes with the two bytes of each word swapped.
std::string identify_serial(const std::vector<std::uint8_t>& reply, std::size_t at) {
  std::uint8_t swapped[k_serial_chars];
  for (std::size_t i = 0; i < k_serial_chars; i += 2) {
    swapped[i] = reply[at + i + 1];
    swapped[i + 1] = reply[at + i];
  }
  return bounded_text(swapped, k_serial_chars);
}

class device {
 public:
  device(const wchar_t* path, DWORD access)
      : handle_(CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~device() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  device(const device&) = delete;
  device& operator=(const device&) = delete;

  bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  // 0 or the Win32 error; `returned` gets the reply's size.
  DWORD control(DWORD code, const void* in, DWORD in_size, std::vector<std::uint8_t>& out, DWORD* returned = nullptr) {
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(handle_, code, const_cast<void*>(in), in_size, out.data(),
                                    static_cast<DWORD>(out.size()), &got, nullptr);
    if (returned) *returned = got;
    return ok ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

std::wstring physical_drive(DWORD disk) {
  wchar_t path[40];
  std::swprintf(path, 40, L"\\\\.\\PhysicalDrive%u", disk);
  return path;
}

// The 32-byte drive-data request of an identify command.
std::vector<std::uint8_t> identify_request(std::uint8_t command, std::uint8_t drive_head, std::uint8_t drive,
                                           std::size_t size) {
  std::vector<std::uint8_t> in(size, 0);
  const DWORD buffer = 512;
  std::memcpy(in.data(), &buffer, 4);
  in[5] = 1;  // sector count
  in[9] = drive_head;
  in[10] = command;
  in[12] = drive;
  return in;
}

DWORD system_volume_name(std::wstring& name) {
  wchar_t system[MAX_PATH] = {};
  if (GetSystemDirectoryW(system, MAX_PATH) == 0) return GetLastError();
  wchar_t mount[MAX_PATH] = {};
  if (!GetVolumePathNameW(system, mount, MAX_PATH)) return GetLastError();
  wchar_t volume[MAX_PATH] = {};
  if (!GetVolumeNameForVolumeMountPointW(mount, volume, MAX_PATH)) return GetLastError();
  name = volume;
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  return 0;
}

bool is_hex(char c, int& value) {
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (is_space(c)) value = 0;
  else return false;
  return true;
}

bool printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

DWORD GetSystemDiskNumber(DWORD* number) {
  std::wstring volume;
  if (const DWORD error = system_volume_name(volume)) return error;
  device d(volume.c_str(), 0);
  if (!d.opened()) return GetLastError();
  std::vector<std::uint8_t> out(12, 0);  // device type, device number, partition number
  if (const DWORD error = d.control(k_storage_get_device_number, nullptr, 0, out)) return error;
  std::memcpy(number, out.data() + 4, 4);
  return 0;
}

DWORD GetSystemVolumeGuid(std::uint8_t guid[16]) {
  std::wstring volume;
  if (const DWORD error = system_volume_name(volume)) return error;
  constexpr std::wstring_view prefix = L"\\\\?\\Volume";
  if (volume.compare(0, prefix.size(), prefix) != 0) return ERROR_NOT_SUPPORTED;
  CLSID parsed{};
  const HRESULT hr = CLSIDFromString(volume.c_str() + prefix.size(), &parsed);
  if (FAILED(hr)) return static_cast<DWORD>(hr) & 0xFFFF;
  std::memcpy(guid, &parsed, 16);
  return 0;
}

DWORD DiskSerialFromStorageQuery(DWORD disk, std::string& serial) {
  device d(physical_drive(disk).c_str(), 0);
  if (!d.opened()) return GetLastError();
  const std::uint8_t query[12] = {};  // device property, standard query
  std::vector<std::uint8_t> out(4096, 0);
  DWORD returned = 0;
  if (const DWORD error = d.control(k_storage_query_property, query, sizeof query, out, &returned)) return error;
  DWORD offset = 0;
  if (returned >= 28) std::memcpy(&offset, out.data() + 24, 4);
  if (offset == 0 || offset >= returned) return ERROR_INVALID_DATA;
  const std::uint8_t* text = out.data() + offset;
  const std::size_t room = returned - offset;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  const bool windows8 = version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion > 1);
  if (windows8) {
    serial = bounded_text(text, room);
  } else {
    std::size_t n = 0;
    while (n < room && text[n] != 0) ++n;
    serial = DecodeHexSerial(std::string(reinterpret_cast<const char*>(text), n));
    if (serial.size() > k_serial_chars) serial = trim(serial.substr(0, k_serial_chars));
  }
  return 0;
}

DWORD DiskSerialFromSmartIdentify(DWORD disk, std::string& serial) {
  if (disk >= 16) return ERROR_NOT_FOUND;
  device d(physical_drive(disk).c_str(), GENERIC_READ | GENERIC_WRITE);
  if (!d.opened()) return GetLastError();
  std::vector<std::uint8_t> version(24, 0);
  if (const DWORD error = d.control(k_smart_get_version, nullptr, 0, version)) return error;
  const std::uint8_t map = version[3];
  if (map == 0) return ERROR_NOT_FOUND;
  const std::uint8_t command = ((map >> disk) & 0x10) ? k_identify_packet : k_identify;
  const auto in = identify_request(command, (disk & 1) ? 0xB0 : 0xA0, static_cast<std::uint8_t>(disk), 32);
  std::vector<std::uint8_t> out(528, 0);
  if (const DWORD error = d.control(k_smart_rcv_drive_data, in.data(), static_cast<DWORD>(in.size()), out))
    return error;
  serial = identify_serial(out, k_identify_offset);
  return 0;
}

DWORD DiskSerialFromPlainIdentify(DWORD disk, std::string& serial) {
  device d(physical_drive(disk).c_str(), GENERIC_READ | GENERIC_WRITE);
  if (!d.opened()) return GetLastError();
  std::vector<std::uint8_t> version(24, 0);
  d.control(k_smart_get_version, nullptr, 0, version);
  std::vector<std::uint8_t> in(33, 0);
  in[10] = k_identify;
  std::vector<std::uint8_t> out(528, 0);
  if (const DWORD error = d.control(k_smart_rcv_drive_data, in.data(), static_cast<DWORD>(in.size()), out))
    return error;
  serial = identify_serial(out, k_identify_offset);
  return 0;
}

DWORD DiskSerialFromScsiMiniport(DWORD disk, std::string& serial) {
  wchar_t path[40];
  std::swprintf(path, 40, L"\\\\.\\Scsi%u:", disk);
  device d(path, GENERIC_READ | GENERIC_WRITE);
  if (!d.opened()) return GetLastError();
  DWORD error = ERROR_NOT_FOUND;
  for (std::uint8_t drive = 0; drive < 2; ++drive) {
    std::vector<std::uint8_t> in(60, 0);
    const DWORD header[] = {28};
    std::memcpy(in.data(), header, 4);
    std::memcpy(in.data() + 4, "SCSIDISK", 8);
    const DWORD timeout = 5000, control = k_scsi_identify_control, length = 528;
    std::memcpy(in.data() + 12, &timeout, 4);
    std::memcpy(in.data() + 16, &control, 4);
    std::memcpy(in.data() + 24, &length, 4);
    const auto identify = identify_request(k_identify, 0, drive, 32);
    std::memcpy(in.data() + 28, identify.data(), 32);
    std::vector<std::uint8_t> out(556, 0);
    error = d.control(k_scsi_miniport, in.data(), static_cast<DWORD>(in.size()), out);
    if (error == 0) {
      serial = identify_serial(out, k_scsi_identify_offset);
      return 0;
    }
  }
  return error;
}

std::string DecodeHexSerial(const std::string& text) {
  std::string decoded;
  bool hex = true;
  int high = -1;
  for (char c : text) {
    int digit = 0;
    if (!is_hex(c, digit)) {
      hex = false;
      break;
    }
    if (high < 0) {
      high = digit;
      continue;
    }
    const auto byte = static_cast<unsigned char>(high * 16 + digit);
    high = -1;
    if (byte != 0 && !printable(byte)) {
      hex = false;
      break;
    }
    decoded.push_back(static_cast<char>(byte));
  }
  if (!hex) {
    decoded.clear();
    for (char c : text) {
      if (!printable(static_cast<unsigned char>(c))) return {};
      decoded.push_back(c);
    }
  }
  for (std::size_t i = 0; i + 1 < decoded.size(); i += 2) std::swap(decoded[i], decoded[i + 1]);
  return trim(decoded);
}

DiskSerials CollectDiskSerials() {
  DiskSerials s;
  DWORD disk = 0;
  if (GetSystemDiskNumber(&disk) != 0) disk = 0;
  DiskSerialFromStorageQuery(disk, s.DiskSN1);
  DiskSerialFromSmartIdentify(disk, s.DiskSN2);
  DiskSerialFromPlainIdentify(disk, s.DiskSN3);
  DiskSerialFromScsiMiniport(disk, s.DiskSN4);
  return s;
}

std::string MajorityDiskSerial(const DiskSerials& serials) {
  const std::string* all[] = {&serials.DiskSN1, &serials.DiskSN2, &serials.DiskSN3, &serials.DiskSN4};
  const std::string* winner = nullptr;
  int best = 0;
  for (const std::string* candidate : all) {
    if (candidate->empty()) continue;
    int count = 0;
    for (const std::string* other : all) count += *other == *candidate ? 1 : 0;
    if (count > best) {
      best = count;
      winner = candidate;
    }
  }
  if (!winner) return {};
  // Through the thread's ANSI code page and back, as the serial is compared elsewhere.
  const int wide_size = MultiByteToWideChar(CP_ACP, 0, winner->data(), static_cast<int>(winner->size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size > 0 ? wide_size : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, winner->data(), static_cast<int>(winner->size()), wide.data(), wide_size);
  const int narrow_size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(narrow_size > 0 ? narrow_size : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), narrow_size, nullptr,
                      nullptr);
  return out;
}

bool DisksMayBeQueried(cpuid_function cpuid) {
  std::uint32_t regs[4] = {};
  cpuid(1, regs);
  if (!(regs[2] & 0x80000000u)) return true;
  cpuid(0x40000000, regs);
  char vendor[13] = {};
  std::memcpy(vendor, &regs[1], 4);
  std::memcpy(vendor + 4, &regs[2], 4);
  std::memcpy(vendor + 8, &regs[3], 4);
  return std::strcmp(vendor, "Microsoft Hv") == 0 && regs[0] >= 0x40000007;
}

}  // namespace plx::utils
