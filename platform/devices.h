// Devices of the simulated machine: what CreateFileW opens for "\\.\Name" (and reserved names such as NUL)
// and DeviceIoControl talks to. Tests register simulated devices by name; "NUL" is always present (reads
// end at once, writes swallow everything). A scripted_device answers control codes with prepared bytes or
// errors and records what it was asked.
//
// Devices are per process and dropped when another machine is attached. Overlapped I/O is not simulated:
// DeviceIoControl always completes before it returns.
//
// Thread safety: every function may be called from any thread; a device may be called from several threads
// at once and guards its own state (scripted_device does).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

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

// File handles take the file-system controls of reparse points (platform/file_reparse.h) and of the change
// journal. ERROR_INVALID_HANDLE for a handle that is neither a device nor a file; the device's own error
// otherwise (by default ERROR_INVALID_FUNCTION for a code it does not know). `bytes_returned` is always set, also on failure
// (ERROR_MORE_DATA carries partial output). `overlapped` is accepted and ignored.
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

  std::vector<call> calls() const;
  int opens() const;

  DWORD open(DWORD desired_access, DWORD share_mode) override;
  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& bytes_returned) override;

 private:
  struct reply {
    std::vector<BYTE> output;
    DWORD error;
  };
  mutable std::mutex lock_;
  std::unordered_map<DWORD, reply> replies_;
  std::vector<call> calls_;
  DWORD open_error_ = 0;
  int opens_ = 0;
};

}  // namespace plx::platform
