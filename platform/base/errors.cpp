#include "platform/base/errors.h"

#include "platform/modules/detail/system_modules.h"
#include "platform/network/detail/winhttp_messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unordered_map>

#include "platform/base/wide.h"

namespace {

// Initial-exec, as the thread id (kernel_region.cpp): set and read by most calls.
[[gnu::tls_model("initial-exec")]] thread_local DWORD t_last_error = ERROR_SUCCESS;

struct message_entry {
  DWORD code;
  const wchar_t* text;
};

// The texts are Windows' own English system messages.
constexpr message_entry k_messages[] = {
    {0, L"The operation completed successfully."},
    {1, L"Incorrect function."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough memory resources are available to process this command."},
    {10, L"The environment is incorrect."},
    {11, L"An attempt was made to load a program with an incorrect format."},
    {12, L"The access code is invalid."},
    {13, L"The data is invalid."},
    {14, L"Not enough memory resources are available to complete this operation."},
    {15, L"The system cannot find the drive specified."},
    {16, L"The directory cannot be removed."},
    {17, L"The system cannot move the file to a different disk drive."},
    {18, L"There are no more files."},
    {19, L"The media is write protected."},
    {21, L"The device is not ready."},
    {22, L"The device does not recognize the command."},
    {23, L"Data error (cyclic redundancy check)."},
    {24, L"The program issued a command but the command length is incorrect."},
    {25, L"The drive cannot locate a specific area or track on the disk."},
    {29, L"The system cannot write to the specified device."},
    {30, L"The system cannot read from the specified device."},
    {31, L"A device attached to the system is not functioning."},
    {32, L"The process cannot access the file because it is being used by another process."},
    {33, L"The process cannot access the file because another process has locked a portion of the file."},
    {38, L"Reached the end of the file."},
    {39, L"The disk is full."},
    {50, L"The request is not supported."},
    {53, L"The network path was not found."},
    {65, L"Network access is denied."},
    {67, L"The network name cannot be found."},
    {80, L"The file exists."},
    {82, L"The directory or file cannot be created."},
    {87, L"The parameter is incorrect."},
    {109, L"The pipe has been ended."},
    {110, L"The system cannot open the device or file specified."},
    {111, L"The file name is too long."},
    {112, L"There is not enough space on the disk."},
    {120, L"This function is not supported on this system."},
    {121, L"The semaphore timeout period has expired."},
    {122, L"The data area passed to a system call is too small."},
    {123, L"The filename, directory name, or volume label syntax is incorrect."},
    {124, L"The system call level is not correct."},
    {126, L"The specified module could not be found."},
    {127, L"The specified procedure could not be found."},
    {128, L"There are no child processes to wait for."},
    {131, L"An attempt was made to move the file pointer before the beginning of the file."},
    {145, L"The directory is not empty."},
    {158, L"The segment is already unlocked."},
    {161, L"The specified path is invalid."},
    {170, L"The requested resource is in use."},
    {183, L"Cannot create a file when that file already exists."},
    {186, L"The flag passed is not correct."},
    {193, L"%1 is not a valid Win32 application."},
    {203, L"The system could not find the environment option that was entered."},
    {206, L"The filename or extension is too long."},
    {216, L"This version of %1 is not compatible with the version of Windows you're running. Check your "
          L"computer's system information and then contact the software publisher."},
    {223, L"The file size exceeds the limit allowed and cannot be saved."},
    {225, L"Operation did not complete successfully because the file contains a virus or potentially unwanted "
          L"software."},
    {226, L"This file contains a virus or potentially unwanted software and cannot be opened. Due to the nature "
          L"of this virus or potentially unwanted software, the file has been removed from this location."},
    {231, L"All pipe instances are busy."},
    {232, L"The pipe is being closed."},
    {233, L"No process is on the other end of the pipe."},
    {234, L"More data is available."},
    {258, L"The wait operation timed out."},
    {259, L"No more data is available."},
    {267, L"The directory name is invalid."},
    {288, L"Attempt to release mutex not owned by caller."},
    {298, L"Too many posts were made to a semaphore."},
    {299, L"Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {303, L"The file cannot be opened because it is in the process of being deleted."},
    {317, L"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {487, L"Attempt to access invalid address."},
    {534, L"Arithmetic result exceeded 32 bits."},
    {577, L"Windows cannot verify the digital signature for this file. A recent hardware or software change "
          L"might have installed a file that is signed incorrectly or damaged, or that might be malicious software "
          L"from an unknown source."},
    {535, L"There is a process on other end of the pipe."},
    {740, L"The requested operation requires elevation."},
    {995, L"The I/O operation has been aborted because of either a thread exit or an application request."},
    {996, L"Overlapped I/O event is not in a signaled state."},
    {997, L"Overlapped I/O operation is in progress."},
    {998, L"Invalid access to memory location."},
    {1004, L"Invalid flags."},
    {1006, L"The volume for a file has been externally altered so that the opened file is no longer valid."},
    {1008, L"An attempt was made to reference a token that does not exist."},
    {1009, L"The configuration registry database is corrupt."},
    {1010, L"The configuration registry key is invalid."},
    {1011, L"The configuration registry key could not be opened."},
    {1012, L"The configuration registry key could not be read."},
    {1013, L"The configuration registry key could not be written."},
    {1015, L"The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
           L"or the system's memory image of the file is corrupted, or the file could not be recovered because the "
           L"alternate copy or log was absent or corrupted."},
    {1016, L"An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
           L"write out, or flush, one of the files that contain the system's image of the registry."},
    {1018, L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1020, L"Cannot create a symbolic link in a registry key that already has subkeys or values."},
    {1021, L"Cannot create a stable subkey under a volatile parent key."},
    {1051, L"A stop control has been sent to a service that other running services are dependent on."},
    {1052, L"The requested control is not valid for this service."},
    {1053, L"The service did not respond to the start or control request in a timely fashion."},
    {1056, L"An instance of the service is already running."},
    {1058, L"The service cannot be started, either because it is disabled or because it has no enabled devices "
           L"associated with it."},
    {1060, L"The specified service does not exist as an installed service."},
    {1061, L"The service cannot accept control messages at this time."},
    {1062, L"The service has not been started."},
    {1063, L"The service process could not connect to the service controller."},
    {1065, L"The database specified does not exist."},
    {1067, L"The process terminated unexpectedly."},
    {1068, L"The dependency service or group failed to start."},
    {1072, L"The specified service has been marked for deletion."},
    {1073, L"The specified service already exists."},
    {1075, L"The dependency service does not exist or has been marked for deletion."},
    {1083, L"The executable program that this service is configured to run in does not implement the "
           L"service."},
    {1113, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {1115, L"A system shutdown is in progress."},
    {1116, L"Unable to abort the system shutdown because no shutdown was in progress."},
    {1117, L"The request could not be performed because of an I/O device error."},
    {1132, L"The base address or the file offset specified does not have the proper alignment."},
    {1150, L"The specified program requires a newer version of Windows."},
    {1155, L"No application is associated with the specified file for this operation."},
    {1159, L"The message can be used only with synchronous operations."},
    {1168, L"Element not found."},
    {1178, L"The volume change journal is being deleted."},
    {1179, L"The volume change journal is not active."},
    {1200, L"The specified device name is invalid."},
    {1223, L"The operation was canceled by the user."},
    {1225, L"The remote computer refused the network connection."},
    {1235, L"The request was aborted."},
    {1251, L"This operation is supported only when you are connected to the server."},
    {1260, L"This program is blocked by group policy. For more information, contact your system administrator."},
    {1231, L"The network location cannot be reached. For information about network troubleshooting, see Windows "
           L"Help."},
    {1300, L"Not all privileges or groups referenced are assigned to the caller."},
    {1309, L"An attempt has been made to operate on an impersonation token by a thread that is not currently "
           L"impersonating a client."},
    {1312, L"A specified logon session does not exist. It may already have been terminated."},
    {1313, L"A specified privilege does not exist."},
    {1314, L"A required privilege is not held by the client."},
    {1332, L"No mapping between account names and security IDs was done."},
    {1336, L"The access control list (ACL) structure is invalid."},
    {1337, L"The security ID structure is invalid."},
    {1338, L"The security descriptor structure is invalid."},
    {1305, L"The revision level is unknown."},
    {1361, L"The security descriptor is not in the required format."},
    {1804, L"The specified datatype is invalid."},
    {1347, L"Cannot open an anonymous level security token."},
    {1349, L"The type of the token is inappropriate for its attempted use."},
    {1392, L"The file or directory is corrupted and unreadable."},
    {1400, L"Invalid window handle."},
    {1401, L"Invalid menu handle."},
    {1402, L"Invalid cursor handle."},
    {1406, L"Cannot create a top-level child window."},
    {1407, L"Cannot find window class."},
    {1410, L"Class already exists."},
    {1411, L"Class does not exist."},
    {1412, L"Class still has open windows."},
    {1413, L"Invalid index."},
    {1414, L"Invalid icon handle."},
    {1421, L"Control ID not found."},
    {1444, L"Invalid thread identifier."},
    {1450, L"Insufficient system resources exist to complete the requested service."},
    {1455, L"The paging file is too small for this operation to complete."},
    {1460, L"This operation returned because the timeout period expired."},
    {1602, L"User cancelled installation."},
    {1603, L"Fatal error during installation."},
    {1618, L"Another installation is already in progress. Complete that installation before proceeding with this "
           L"install."},
    {1629, L"The data supplied is of the wrong type."},
    {1630, L"Data of this type is not supported."},
    {1638, L"Another version of this product is already installed. Installation of this version cannot "
           L"continue. To configure or remove the existing version of this product, use Add/Remove Programs on "
           L"the Control Panel."},
    {1641, L"The requested operation completed successfully. The system will be restarted so the changes can "
           L"take effect."},
    {1784, L"The supplied user buffer is not valid for the requested operation."},
    {1812, L"The specified image file did not contain a resource section."},
    {1813, L"The specified resource type cannot be found in the image file."},
    {1814, L"The specified resource name cannot be found in the image file."},
    {1815, L"The specified resource language ID cannot be found in the image file."},
    {1816, L"Not enough quota is available to process this command."},
    {1921, L"The name of the file cannot be resolved by the system."},
    {3010, L"The requested operation is successful. Changes will not be effective until the system is rebooted."},
    {4390, L"The file or directory is not a reparse point."},
    {4392, L"The data present in the reparse point buffer is invalid."},
    {5023, L"The group or resource is not in the correct state to perform the requested operation."},
    {9002, L"DNS server failure."},
    {9003, L"DNS name does not exist."},
    {9501, L"No records found for given DNS query."},
    {9506, L"DNS query request is pending."},
    {10022, L"An invalid argument was supplied."},
    {10047, L"An address incompatible with the requested protocol was used."},
    {10060, L"A connection attempt failed because the connected party did not properly respond after a period of "
            L"time, or established connection failed because connected host has failed to respond."},
    {10061, L"No connection could be made because the target machine actively refused it."},
    {10093, L"Either the application has not called WSAStartup, or WSAStartup failed."},
    {11001, L"No such host is known."},
    {11002, L"This is usually a temporary error during hostname resolution and means that the local server did "
            L"not receive a response from an authoritative server."},
    {11004, L"The requested name is valid, but no data of the requested type was found."},
    {15100, L"The resource loader failed to find MUI file."},
};

const wchar_t* find_message(DWORD code) {
  // An HRESULT of the Win32 facility carries a system error code in its low word.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
  static const auto* index = [] {
    auto* m = new std::unordered_map<DWORD, const wchar_t*>;
    for (const auto& e : k_messages) m->emplace(e.code, e.text);
    return m;
  }();
  auto it = index->find(code);
  return it == index->end() ? nullptr : it->second;
}

// The system's message table holds English texts only: a caller asking for another language gets none, as
// Windows answers for a language whose messages are not installed. 0 and the neutral defaults search.
bool has_messages_in(LANGID language) {
  constexpr LANGID k_user_default = 0x0400;
  constexpr LANGID k_system_default = 0x0800;
  constexpr LANGID k_english_us = 0x0409;
  return language == 0 || language == k_user_default || language == k_system_default || language == k_english_us;
}

}  // namespace

DWORD WINAPI GetLastError() { return t_last_error; }

void WINAPI SetLastError(DWORD code) { t_last_error = code; }

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPWSTR buffer,
                            DWORD size, void*) {
  const bool from_module = (flags & FORMAT_MESSAGE_FROM_HMODULE) != 0;
  if (!(flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE)) || (flags & FORMAT_MESSAGE_FROM_STRING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (language_id > 0xFFFF || !has_messages_in(static_cast<LANGID>(language_id))) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return 0;
  }
  // Of the modules only "winhttp.dll" carries a message table; a search of another module finds none.
  const wchar_t* text = nullptr;
  if (from_module) {
    const HMODULE winhttp = plx::platform::detail::system_module_by_name(L"winhttp.dll");
    if (source && source == static_cast<LPCVOID>(winhttp)) text = plx::platform::detail::winhttp_message(message_id);
    if (!text && !(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
      SetLastError(source == static_cast<LPCVOID>(winhttp) ? ERROR_MR_MID_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
      return 0;
    }
  }
  if (!text && (flags & FORMAT_MESSAGE_FROM_SYSTEM)) text = find_message(message_id);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::wstring full = std::wstring(text) + L"\r\n";
  const DWORD length = static_cast<DWORD>(full.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (!buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const DWORD chars = length + 1 > size ? length + 1 : size;
    auto* out = static_cast<wchar_t*>(LocalAlloc(LPTR, chars * sizeof(wchar_t)));
    if (!out) return 0;
    std::wmemcpy(out, full.c_str(), length + 1);
    *reinterpret_cast<wchar_t**>(buffer) = out;
    return length;
  }
  if (!buffer || size < length + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(buffer, full.c_str(), length + 1);
  return length;
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer,
                            DWORD size, void* arguments) {
  wchar_t* wide = nullptr;
  const DWORD n = FormatMessageW((flags | FORMAT_MESSAGE_ALLOCATE_BUFFER), source, message_id, language_id,
                                 reinterpret_cast<LPWSTR>(&wide), 0, arguments);
  if (n == 0) return 0;
  const std::string narrow = plx::platform::to_utf8(std::wstring_view(wide, n));
  LocalFree(wide);
  const DWORD length = static_cast<DWORD>(narrow.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (!buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    auto* out = static_cast<char*>(LocalAlloc(LPTR, length + 1 > size ? length + 1 : size));
    if (!out) return 0;
    std::memcpy(out, narrow.c_str(), length + 1);
    *reinterpret_cast<char**>(buffer) = out;
    return length;
  }
  if (!buffer || size < length + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, narrow.c_str(), length + 1);
  return length;
}

namespace plx::platform {

std::wstring system_message(DWORD code) {
  const wchar_t* text = find_message(code);
  return text ? std::wstring(text) : std::wstring();
}

DWORD error_from_errno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EIO: return ERROR_IO_DEVICE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ESPIPE: return ERROR_SEEK;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ECHILD: return ERROR_WAIT_NO_CHILDREN;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case ENETUNREACH: return ERROR_NETWORK_UNREACHABLE;
    case ENODATA: return ERROR_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD set_last_error_from_errno(int err) {
  const DWORD code = error_from_errno(err);
  SetLastError(code);
  return code;
}

}  // namespace plx::platform
