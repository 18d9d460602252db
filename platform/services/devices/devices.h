// Devices of the simulated machine: what CreateFileW opens for "\\.\Name" (and reserved names such as NUL)
// and DeviceIoControl talks to; and, apart from those, the machine's device table that the SetupAPI calls
// list and remove (see "Device table" below). Tests register simulated devices by name; "NUL" is always present (reads
// end at once, writes swallow everything). A scripted_device answers control codes with prepared bytes or
// errors and records what it was asked.
//
// Devices are per process and dropped when another machine is attached; a device the profile scripts ("devices":
// control code to answer bytes) is met by every process of the machine. A device may hold a control, read or
// write pending and complete it later (device_requests.h): on a handle opened with FILE_FLAG_OVERLAPPED the
// call then answers FALSE with ERROR_IO_PENDING, on any other handle it waits for the completion.
//
// Thread safety: every function may be called from any thread; a device may be called from several threads
// at once and guards its own state (scripted_device does).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/types.h"
#include "platform/services/devices/device_requests.h"

#define CTL_CODE(DeviceType, Function, Method, Access) \
  (((DeviceType) << 16) | ((Access) << 14) | ((Function) << 2) | (Method))
#define DEVICE_TYPE_FROM_CTL_CODE(ctrlCode) (((DWORD)(ctrlCode & 0xffff0000)) >> 16)
#define METHOD_FROM_CTL_CODE(ctrlCode) ((DWORD)(ctrlCode & 3))
#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3
#define FILE_ANY_ACCESS 0
#define FILE_SPECIAL_ACCESS (FILE_ANY_ACCESS)
#define FILE_READ_ACCESS 0x0001
#define FILE_WRITE_ACCESS 0x0002
#define FILE_DEVICE_DISK 0x00000007
#define FILE_DEVICE_NULL 0x00000015
#define FILE_DEVICE_UNKNOWN 0x00000022

#define FILE_DEVICE_CONTROLLER 0x00000004
#define FILE_DEVICE_MASS_STORAGE 0x0000002D

// A volume handle answers it with the profile's "system_disk_number" (0 unless set) for the system drive and
// with 0 for the others, partition 1 of a disk (FILE_DEVICE_DISK).
#define IOCTL_STORAGE_GET_DEVICE_NUMBER CTL_CODE(FILE_DEVICE_MASS_STORAGE, 0x0420, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_ATA_PASS_THROUGH CTL_CODE(FILE_DEVICE_CONTROLLER, 0x040B, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_IDE_PASS_THROUGH CTL_CODE(FILE_DEVICE_CONTROLLER, 0x040A, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)

struct STORAGE_DEVICE_NUMBER {
  DWORD DeviceType;
  DWORD DeviceNumber;
  DWORD PartitionNumber;
};

// The header of an ATA pass-through request; the data buffer follows at DataBufferOffset.
struct ATA_PASS_THROUGH_EX {
  USHORT Length;
  USHORT AtaFlags;
  UCHAR PathId;
  UCHAR TargetId;
  UCHAR Lun;
  UCHAR ReservedAsUchar;
  ULONG DataTransferLength;
  ULONG TimeOutValue;
  ULONG ReservedAsUlong;
  ULONG_PTR DataBufferOffset;
  UCHAR PreviousTaskFile[8];
  UCHAR CurrentTaskFile[8];
};
#define ATA_FLAGS_DRDY_REQUIRED 0x01
#define ATA_FLAGS_DATA_IN 0x02

// File handles take the file-system controls of reparse points (platform/files/links/file_reparse.h) and of the change
// journal. ERROR_INVALID_HANDLE for a handle that is neither a device nor a file; the device's own error
// otherwise (by default ERROR_INVALID_FUNCTION for a code it does not know). `bytes_returned` is always set, also on failure
// (ERROR_MORE_DATA carries partial output). On a device handle opened with FILE_FLAG_OVERLAPPED and with
// `overlapped`, a control the device holds answers FALSE with ERROR_IO_PENDING and completes through
// `overlapped`; one answered at once completes `overlapped` too. File handles ignore `overlapped`.
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD io_control_code, LPVOID in_buffer, DWORD in_size, LPVOID out_buffer,
                            DWORD out_size, LPDWORD bytes_returned, LPOVERLAPPED overlapped);

namespace plx::platform {

class simulated_device {
 public:
  virtual ~simulated_device() = default;
  // Called for each CreateFileW of the device; a Windows error refuses the open.
  virtual DWORD open(DWORD desired_access, DWORD share_mode);
  virtual DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                           DWORD& bytes_returned);
  // ReadFile/WriteFile on the device; by default the device does not support them (ERROR_INVALID_FUNCTION).
  virtual DWORD read(void* buffer, DWORD size, DWORD& bytes_read);
  virtual DWORD write(const void* buffer, DWORD size, DWORD& bytes_written);

  // The open of a path below the device ("\\.\Dev\rest" hands "\rest"); by default nothing below opens
  // (ERROR_FILE_NOT_FOUND).
  virtual DWORD open_path(const std::wstring& remainder, DWORD desired_access, DWORD share_mode);
  // The forms that may leave a request pending: ERROR_IO_PENDING keeps `request` for a later complete();
  // any other answer completes at once with `bytes` (written to `out`/`buffer` directly). By default they
  // answer through the synchronous forms above.
  virtual DWORD begin_io_control(const std::shared_ptr<device_request>& request, const void* in, DWORD in_size,
                                 void* out, DWORD& bytes);
  virtual DWORD begin_read(const std::shared_ptr<device_request>& request, void* buffer, DWORD& bytes);
  virtual DWORD begin_write(const std::shared_ptr<device_request>& request, const void* buffer, DWORD size,
                            DWORD& bytes);
  // Told after a pending request was completed with ERROR_OPERATION_ABORTED (CancelIoEx, or its handle closed).
  virtual void cancelled(const std::shared_ptr<device_request>& request);
};

// Registers (or replaces) the device opened as "\\.\<name>"; names compare case-insensitively.
void register_device(const std::wstring& name, std::shared_ptr<simulated_device> device);
// False when no device of that name was registered. Open handles keep the device they opened.
bool unregister_device(const std::wstring& name);

class scripted_device : public simulated_device {
 public:
  struct call {
    DWORD code;
    std::vector<BYTE> input;
    DWORD output_size;
  };

  // Answers `code` with `output`. With ERROR_SUCCESS an output buffer too small for it fails with
  // ERROR_INSUFFICIENT_BUFFER and no bytes; with ERROR_MORE_DATA what fits is returned with that error; any
  // other error returns no bytes.
  void answer(DWORD code, std::vector<BYTE> output, DWORD error = 0);
  // Makes every later open fail with `error` (0 to accept opens again).
  void refuse_open(DWORD error);
  // Controls with `code` stay pending until the test completes them (held()); they are recorded as calls.
  void hold(DWORD code);
  // The held requests not completed yet, oldest first.
  std::vector<std::shared_ptr<device_request>> held() const;
  // Pending requests that were cancelled so far.
  int cancels() const;

  std::vector<call> calls() const;
  int opens() const;

  DWORD open(DWORD desired_access, DWORD share_mode) override;
  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override;
  DWORD begin_io_control(const std::shared_ptr<device_request>& request, const void* in, DWORD in_size, void* out,
                         DWORD& bytes) override;
  void cancelled(const std::shared_ptr<device_request>& request) override;

 private:
  struct reply {
    std::vector<BYTE> output;
    DWORD error;
  };
  mutable std::mutex lock_;
  std::unordered_map<DWORD, reply> replies_;
  std::vector<call> calls_;
  std::vector<DWORD> held_codes_;
  std::vector<std::shared_ptr<device_request>> held_;
  DWORD open_error_ = 0;
  int opens_ = 0;
  int cancels_ = 0;
};

}  // namespace plx::platform

// --- Device table (SetupAPI) -------------------------------------------------------------------------------
//
// The machine's devices are kept where Windows keeps them: one key per device instance under
// HKLM\SYSTEM\CurrentControlSet\Enum (the instance id, e.g. "ROOT\LEGACY_DRV\0000", is the key path), with the
// values "Service", "FriendlyName", "DeviceDesc", "Class", "ClassGUID", "HardwareID" (REG_MULTI_SZ), "Mfg",
// "CompatibleIDs" and "Driver" as present. Every process of the machine sees the same table.
//
// A device information set is a snapshot of the instances when it is built, in key order; its properties
// are read from their keys when asked. Every device is listed, present or not (DIGCF_PRESENT and device
// interfaces are refused with ERROR_INVALID_FLAGS). Removing (DIF_REMOVE, administrators only) deletes the
// instance's key; the set keeps the element, whose properties then fail with ERROR_NO_SUCH_DEVINST.
//
// Thread safety: any thread; a device information set must not be used by two threads at once.

using HDEVINFO = PVOID;
using DI_FUNCTION = UINT;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVINSTALL_PARAMS_W {
  DWORD cbSize;
  DWORD Flags;
  DWORD FlagsEx;
  HWND hwndParent;
  PVOID InstallMsgHandler;
  PVOID InstallMsgHandlerContext;
  PVOID FileQueue;
  ULONG_PTR ClassInstallReserved;
  DWORD Reserved;
  WCHAR DriverPath[MAX_PATH];
};
using PSP_DEVINSTALL_PARAMS_W = SP_DEVINSTALL_PARAMS_W*;

constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
constexpr DWORD SPDRP_COMPATIBLEIDS = 0x00000002;
constexpr DWORD SPDRP_SERVICE = 0x00000004;
constexpr DWORD SPDRP_CLASS = 0x00000007;
constexpr DWORD SPDRP_CLASSGUID = 0x00000008;
constexpr DWORD SPDRP_DRIVER = 0x00000009;
constexpr DWORD SPDRP_MFG = 0x0000000B;
constexpr DWORD SPDRP_FRIENDLYNAME = 0x0000000C;
constexpr DWORD SPDRP_MAXIMUM_PROPERTY = 0x00000025;

constexpr DI_FUNCTION DIF_REMOVE = 0x00000005;

// The SetupAPI errors (customer bit set, as setupapi.h defines them).
constexpr DWORD ERROR_INVALID_REG_PROPERTY = 0xE0000209;
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;
constexpr DWORD ERROR_DI_DO_DEFAULT = 0xE000020E;

// INVALID_HANDLE_VALUE on failure: ERROR_INVALID_FLAGS (see above), ERROR_INVALID_PARAMETER without a class and
// without DIGCF_ALLCLASSES. `enumerator` (optional) keeps the instances whose id starts with it.
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* class_guid, PCWSTR enumerator, HWND parent, DWORD flags);
// ERROR_NO_MORE_ITEMS past the last element; ERROR_INVALID_USER_BUFFER when cbSize is not the structure's.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);
// ERROR_INVALID_DATA for a property the device does not have, ERROR_INSUFFICIENT_BUFFER (with `*required`
// and `*type` set) when the buffer cannot hold it, ERROR_INVALID_REG_PROPERTY for an unknown property code.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, PDWORD type,
                                              PBYTE buffer, DWORD size, PDWORD required);
// `size` and `*required` count characters, the terminator included.
BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA data, PWSTR buffer, DWORD size,
                                        PDWORD required);
// Only DIF_REMOVE (others: ERROR_DI_DO_DEFAULT); ERROR_ACCESS_DENIED unless the user is an elevated
// administrator, ERROR_NO_SUCH_DEVINST for a device already removed.
BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA data);
// Install parameters of the set (`data` null) or of one element: nothing of them is in use here, so they are
// all 0 apart from cbSize.
BOOL WINAPI SetupDiGetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA data, PSP_DEVINSTALL_PARAMS_W params);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set);

namespace plx::platform {

// A device for tests to put into the machine's device table; empty texts (and an empty list) leave their
// value out.
struct device_description {
  std::wstring instance_id;  // "ENUMERATOR\DEVICE\INSTANCE"
  std::wstring service;
  std::wstring friendly_name;
  std::wstring description;
  std::wstring class_name;
  std::wstring class_guid;  // braced text
  std::vector<std::wstring> hardware_ids;
  std::wstring manufacturer;
};

// Writes the device's key; false (with the registry's error as the last error) when it cannot.
bool add_device(const device_description& device);

}  // namespace plx::platform
