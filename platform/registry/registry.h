// The registry of the simulated machine: keys, values and change notification under Windows names, with
// Windows semantics and error codes. The machine's registry lives in one SQLite store shared by all processes
// of the machine (see docs/formats/registry-store.md); HKEYs are entries of the process handle table.
//
// Thread safety: every function may be called from any thread; calls on one machine are serialised per process.
#pragma once

#include <functional>

#include "platform/base/types.h"
#include "platform/objects/object_security.h"

// NtOpenKey names the native layer's OBJECT_ATTRIBUTES only by pointer: declared here rather than
// platform/base/native.h included, so that a change to the native layer does not rebuild every registry user.
struct OBJECT_ATTRIBUTES;
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

// Predefined keys, sign-extended as on 64-bit Windows.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003))))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000005))))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_RES = 0x0300;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_RESOURCE_LIST = 8;
constexpr DWORD REG_FULL_RESOURCE_DESCRIPTOR = 9;
constexpr DWORD REG_RESOURCE_REQUIREMENTS_LIST = 10;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;
constexpr DWORD REG_OPTION_VOLATILE = 0x1;
constexpr DWORD REG_OPTION_CREATE_LINK = 0x2;
constexpr DWORD REG_OPTION_BACKUP_RESTORE = 0x4;
constexpr DWORD REG_OPTION_OPEN_LINK = 0x8;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;
constexpr DWORD REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;
constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;
constexpr DWORD REG_NOTIFY_CHANGE_SECURITY = 0x8;
constexpr DWORD REG_NOTIFY_THREAD_AGNOSTIC = 0x10000000;
constexpr DWORD REG_LEGAL_CHANGE_FILTER = 0x1000000F;

constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;
constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;
constexpr DWORD RRF_NOEXPAND = 0x10000000;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// KEY_WOW64_32KEY and KEY_WOW64_64KEY together give ERROR_INVALID_PARAMETER. The 32-bit view of
// HKLM\SOFTWARE is its WOW6432Node key, so opens relative to that handle stay in the 32-bit view. Creating
// needs no KEY_CREATE_SUB_KEY on the parent handle; it refuses a new key directly below HKEY_LOCAL_MACHINE or
// HKEY_USERS (ERROR_ACCESS_DENIED: hives are loaded there, see RegLoadKeyW) and more than 32 new levels in one
// call (ERROR_INVALID_PARAMETER).
LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subkey, DWORD reserved, LPWSTR key_class, DWORD options,
                               REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                               LPDWORD disposition);
LSTATUS WINAPI RegOpenCurrentUser(REGSAM desired, PHKEY result);
// The classes of the token's user: HKEY_USERS\<user SID>\Software\Classes (the machine keeps no separate
// classes hive). The token needs TOKEN_QUERY.
LSTATUS WINAPI RegOpenUserClassesRoot(HANDLE token, DWORD options, REGSAM desired, PHKEY result);
LSTATUS WINAPI RegCloseKey(HKEY key);
LSTATUS WINAPI RegFlushKey(HKEY key);

LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subkey);
LSTATUS WINAPI RegDeleteKeyExW(HKEY key, LPCWSTR subkey, REGSAM desired, DWORD reserved);
LSTATUS WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subkey);
// A key's security descriptor. Keys carry one each, created with what their parent passes on (or the one
// RegCreateKeyExW is given); every open checks the rights asked for against the caller's token. Reading needs
// READ_CONTROL on the handle, writing WRITE_DAC (DACL) or WRITE_OWNER (owner, group); the SACL needs
// ACCESS_SYSTEM_SECURITY. A key without a descriptor of its own answers one that gives everyone full control.
// RegGetKeySecurity answers a self-relative descriptor of the parts asked for (ERROR_INSUFFICIENT_BUFFER with
// the size needed). RegSetKeySecurity replaces the parts named and does not reach the subkeys.
LSTATUS WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor, LPDWORD bytes);
LSTATUS WINAPI RegSetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor);

LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                             LPWSTR key_class, LPDWORD class_chars, PFILETIME last_write);
LSTATUS WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_chars, LPDWORD reserved,
                                LPDWORD subkeys, LPDWORD max_subkey_len, LPDWORD max_class_len, LPDWORD values,
                                LPDWORD max_value_name_len, LPDWORD max_value_len, LPDWORD security_bytes,
                                PFILETIME last_write);

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD data_bytes);
LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD data_bytes);
LSTATUS WINAPI RegGetValueW(HKEY key, LPCWSTR subkey, LPCWSTR value_name, DWORD flags, LPDWORD type,
                            PVOID data, LPDWORD data_bytes);
LSTATUS WINAPI RegSetKeyValueW(HKEY key, LPCWSTR subkey, LPCWSTR value_name, DWORD type, LPCVOID data,
                               DWORD data_bytes);
LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR value_name);
LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD data_bytes);

// Fills each record's length, type and data pointer (into `buffer`, each value's data aligned to 8 bytes);
// ERROR_MORE_DATA with the bytes needed in *total_bytes when the buffer is short, ERROR_FILE_NOT_FOUND when a
// value is missing.
struct VALENTW {
  LPWSTR ve_valuename;
  DWORD ve_valuelen;
  DWORD_PTR ve_valueptr;
  DWORD ve_type;
};
using PVALENTW = VALENTW*;
LSTATUS WINAPI RegQueryMultipleValuesW(HKEY key, PVALENTW values, DWORD count, LPWSTR buffer, LPDWORD total_bytes);

// The shell's registry helpers. SHDeleteKeyW deletes the sub-key with everything below it (a null or empty
// sub-key: everything below `key`, which stays). SHCopyKeyW copies the values and sub-keys of key\subkey
// into `destination`.
LSTATUS WINAPI SHDeleteKeyW(HKEY key, LPCWSTR subkey);
LSTATUS WINAPI SHCopyKeyW(HKEY source, LPCWSTR subkey, HKEY destination, DWORD reserved);

// Hives: RegLoadKeyW makes the file's keys the key `subkey` (one name) directly below HKEY_USERS or
// HKEY_LOCAL_MACHINE, the only way such keys appear; RegUnLoadKeyW writes them back to the file and removes
// them. Both need SeBackupPrivilege and SeRestorePrivilege enabled (ERROR_PRIVILEGE_NOT_HELD). Loading gives
// ERROR_ALREADY_EXISTS when the key exists, ERROR_SHARING_VIOLATION for a file loaded already, ERROR_BADDB
// for a file that is no hive; unloading a key that is no hive gives ERROR_INVALID_PARAMETER. Handles still
// open into an unloaded hive find their keys deleted.
LSTATUS WINAPI RegLoadKeyW(HKEY key, LPCWSTR subkey, LPCWSTR file);
LSTATUS WINAPI RegUnLoadKeyW(HKEY key, LPCWSTR subkey);

LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY key, BOOL watch_subtree, DWORD filter, HANDLE event,
                                       BOOL asynchronous);

// Registry keys through the native layer. Kernel paths read "\REGISTRY\MACHINE\..." with the names as
// stored; name lengths are bytes of this build's wchar_t. An NT key handle is an HKEY of the process handle
// table (closed with CloseHandle or RegCloseKey). NtDeleteKey refuses a key with sub-keys
// (STATUS_CANNOT_DELETE) and needs DELETE access on the handle.
enum KEY_INFORMATION_CLASS : int {
  KeyBasicInformation = 0,
  KeyNameInformation = 3,
  KeyFlagsInformation = 5,
};
struct KEY_NAME_INFORMATION {
  ULONG NameLength;
  WCHAR Name[1];
};
// KeyFlags bit 0: the key is volatile.
struct KEY_FLAGS_INFORMATION {
  ULONG Wow64Flags;
  ULONG KeyFlags;
  ULONG ControlFlags;
};
constexpr ULONG REG_FLAG_VOLATILE = 0x0001;
NTSTATUS NTAPI NtQueryKey(HANDLE key, KEY_INFORMATION_CLASS info_class, PVOID info, ULONG length,
                          PULONG result_length);
NTSTATUS NTAPI NtOpenKey(PHANDLE key, ACCESS_MASK desired, POBJECT_ATTRIBUTES attributes);
NTSTATUS NTAPI NtDeleteKey(HANDLE key);

namespace plx::platform {

// Test switch: the next `times` queries of the value that pass a data buffer first find it grown by one
// character (text types) or one byte, written to the store as another process would; 0 clears the switch.
// Process-local.
LSTATUS set_registry_value_growth(HKEY root, const wchar_t* subkey, const wchar_t* value_name, unsigned times);

// Test switch: gives the key a descriptor that refuses every right to everyone (so opening, creating below
// or deleting it fails with ERROR_ACCESS_DENIED, except for an open with REG_OPTION_BACKUP_RESTORE while
// SeBackupPrivilege is enabled, or a create with it while SeRestorePrivilege is), or takes its descriptor
// away. Kept in the store, so every process of the machine sees it.
LSTATUS set_registry_access_denied(HKEY root, const wchar_t* subkey, bool denied);

}  // namespace plx::platform

namespace plx::platform::detail {

// Drops every volatile key of the machine (the restart of the machine calls it between boots).
void registry_drop_volatile_keys();

}  // namespace plx::platform::detail
