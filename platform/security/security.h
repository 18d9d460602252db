// Security of the simulated machine: SIDs (Windows' binary layout), the process token built from the
// profile's user (groups, integrity level, elevation, privileges) and privilege adjustment.
//
// A SID is a real SID structure: revision 1, sub-authority count, 6-byte identifier authority and up to 15
// 32-bit sub-authorities. The process has one primary token whose privilege state is process-wide: every
// handle from OpenProcessToken names the same token, and AdjustTokenPrivileges through one is seen through
// all. Duplicated and linked tokens are separate tokens with their own state. Impersonation is not
// simulated: threads never carry a token.
//
// Thread safety: every function may be called from any thread; the token's privilege state is guarded.
#pragma once

#include "platform/objects/handles.h"
#include "platform/base/types.h"

// --- SIDs -------------------------------------------------------------------------------------------------

using PUCHAR = UCHAR*;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;

struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};

constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;
constexpr DWORD SECURITY_MAX_SID_SIZE = 8 + 4 * SID_MAX_SUB_AUTHORITIES;

#define SECURITY_NULL_SID_AUTHORITY {{0, 0, 0, 0, 0, 0}}
#define SECURITY_WORLD_SID_AUTHORITY {{0, 0, 0, 0, 0, 1}}
#define SECURITY_LOCAL_SID_AUTHORITY {{0, 0, 0, 0, 0, 2}}
#define SECURITY_CREATOR_SID_AUTHORITY {{0, 0, 0, 0, 0, 3}}
#define SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}}
#define SECURITY_MANDATORY_LABEL_AUTHORITY {{0, 0, 0, 0, 0, 16}}

constexpr DWORD SECURITY_WORLD_RID = 0;
constexpr DWORD SECURITY_LOCAL_RID = 0;
constexpr DWORD SECURITY_INTERACTIVE_RID = 4;
constexpr DWORD SECURITY_AUTHENTICATED_USER_RID = 11;
constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
constexpr DWORD SECURITY_LOCAL_SERVICE_RID = 19;
constexpr DWORD SECURITY_NETWORK_SERVICE_RID = 20;
constexpr DWORD SECURITY_NT_NON_UNIQUE = 21;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_USER_RID_ADMIN = 500;
constexpr DWORD DOMAIN_USER_RID_GUEST = 501;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;
constexpr DWORD DOMAIN_ALIAS_RID_GUESTS = 546;
constexpr DWORD DOMAIN_ALIAS_RID_POWER_USERS = 547;
constexpr DWORD SECURITY_MANDATORY_UNTRUSTED_RID = 0x0000;
constexpr DWORD SECURITY_MANDATORY_LOW_RID = 0x1000;
constexpr DWORD SECURITY_MANDATORY_MEDIUM_RID = 0x2000;
constexpr DWORD SECURITY_MANDATORY_HIGH_RID = 0x3000;
constexpr DWORD SECURITY_MANDATORY_SYSTEM_RID = 0x4000;

enum WELL_KNOWN_SID_TYPE : int {
  WinNullSid = 0,
  WinWorldSid = 1,
  WinLocalSid = 2,
  WinCreatorOwnerSid = 3,
  WinCreatorGroupSid = 4,
  WinNtAuthoritySid = 7,
  WinNetworkSid = 9,
  WinBatchSid = 10,
  WinInteractiveSid = 11,
  WinServiceSid = 12,
  WinAnonymousSid = 13,
  WinSelfSid = 16,
  WinAuthenticatedUserSid = 17,
  WinRestrictedCodeSid = 18,
  WinLocalSystemSid = 22,
  WinLocalServiceSid = 23,
  WinNetworkServiceSid = 24,
  WinBuiltinDomainSid = 25,
  WinBuiltinAdministratorsSid = 26,
  WinBuiltinUsersSid = 27,
  WinBuiltinGuestsSid = 28,
  WinBuiltinPowerUsersSid = 29,
  WinBuiltinAccountOperatorsSid = 30,
  WinBuiltinSystemOperatorsSid = 31,
  WinBuiltinPrintOperatorsSid = 32,
  WinBuiltinBackupOperatorsSid = 33,
  WinBuiltinReplicatorSid = 34,
  WinBuiltinRemoteDesktopUsersSid = 36,
  WinBuiltinNetworkConfigurationOperatorsSid = 37,
  WinAccountAdministratorSid = 38,
  WinAccountGuestSid = 39,
  WinNTLMAuthenticationSid = 51,
  WinThisOrganizationSid = 54,
  WinUntrustedLabelSid = 65,
  WinLowLabelSid = 66,
  WinMediumLabelSid = 67,
  WinHighLabelSid = 68,
  WinSystemLabelSid = 69,
  WinCreatorOwnerRightsSid = 71,
};

enum SID_NAME_USE : int {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel,
  SidTypeLogonSession,
};
using PSID_NAME_USE = SID_NAME_USE*;

// Up to 8 sub-authorities (ERROR_INVALID_SID beyond); free with FreeSid.
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1,
                                     DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid);
PVOID WINAPI FreeSid(PSID sid);
BOOL WINAPI InitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE count);
DWORD WINAPI GetSidLengthRequired(UCHAR count);
PSID_IDENTIFIER_AUTHORITY WINAPI GetSidIdentifierAuthority(PSID sid);
// As on Windows these do not validate: the caller passes a valid SID and an index below the count.
PDWORD WINAPI GetSidSubAuthority(PSID sid, DWORD index);
PUCHAR WINAPI GetSidSubAuthorityCount(PSID sid);
DWORD WINAPI GetLengthSid(PSID sid);
BOOL WINAPI IsValidSid(PSID sid);
BOOL WINAPI EqualSid(PSID a, PSID b);
BOOL WINAPI EqualPrefixSid(PSID a, PSID b);
BOOL WINAPI CopySid(DWORD destination_length, PSID destination, PSID source);
// String forms: "S-1-5-32-544" (authority in decimal, or "0x" and 12 hex digits when above 32 bits) and the
// two-letter aliases of security descriptor strings ("BA", "SY", "WD"...). Results are freed with LocalFree.
BOOL WINAPI ConvertSidToStringSidW(PSID sid, LPWSTR* string_sid);
BOOL WINAPI ConvertStringSidToSidW(LPCWSTR string_sid, PSID* sid);
// `domain` NULL means the machine's own account domain (the prefix of the profile user's SID).
BOOL WINAPI CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domain, PSID sid, DWORD* size);
BOOL WINAPI IsWellKnownSid(PSID sid, WELL_KNOWN_SID_TYPE type);
// Names of the profile user, the machine's Administrator and Guest and the well-known SIDs; ERROR_NONE_MAPPED
// for any other SID. Only the local machine (NULL, "" or its own name) can be asked.
BOOL WINAPI LookupAccountSidW(LPCWSTR system_name, PSID sid, LPWSTR name, LPDWORD name_chars, LPWSTR domain,
                              LPDWORD domain_chars, PSID_NAME_USE use);
// The SID, domain and kind of a local account name ("user" or "DOMAIN\user": the machine's users, its
// Administrator and Guest) or of the computer name (the machine's account domain, SidTypeDomain). Buffers too
// small (or null): ERROR_INSUFFICIENT_BUFFER with both sizes needed (the domain's with its terminator);
// ERROR_NONE_MAPPED for any other name. Only the local machine (NULL, "" or its own name) can be asked.
BOOL WINAPI LookupAccountNameW(LPCWSTR system_name, LPCWSTR account_name, PSID sid, LPDWORD sid_bytes,
                               LPWSTR domain, LPDWORD domain_chars, PSID_NAME_USE use);

// --- Tokens -------------------------------------------------------------------------------------------------

constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
constexpr DWORD TOKEN_DUPLICATE = 0x0002;
constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
constexpr DWORD TOKEN_ADJUST_SESSIONID = 0x0100;
constexpr DWORD TOKEN_ALL_ACCESS = 0x000F0000 | 0x01FF;
constexpr DWORD TOKEN_READ = 0x00020000 | TOKEN_QUERY;
constexpr DWORD TOKEN_WRITE = 0x00020000 | TOKEN_ADJUST_PRIVILEGES | TOKEN_ADJUST_GROUPS | TOKEN_ADJUST_DEFAULT;

constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
constexpr DWORD SE_GROUP_OWNER = 0x00000008;
constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;
constexpr DWORD SE_GROUP_INTEGRITY = 0x00000020;
constexpr DWORD SE_GROUP_INTEGRITY_ENABLED = 0x00000040;
constexpr DWORD SE_GROUP_LOGON_ID = 0xC0000000;

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
using PSID_AND_ATTRIBUTES = SID_AND_ATTRIBUTES*;

struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct TOKEN_OWNER {
  PSID Owner;
};
struct TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[1];
};
using PTOKEN_GROUPS = TOKEN_GROUPS*;
struct TOKEN_MANDATORY_LABEL {
  SID_AND_ATTRIBUTES Label;
};
struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};
enum TOKEN_ELEVATION_TYPE : int { TokenElevationTypeDefault = 1, TokenElevationTypeFull, TokenElevationTypeLimited };
enum TOKEN_TYPE : int { TokenPrimary = 1, TokenImpersonation };
enum SECURITY_IMPERSONATION_LEVEL : int {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation,
};
struct TOKEN_LINKED_TOKEN {
  HANDLE LinkedToken;
};

enum TOKEN_INFORMATION_CLASS : int {
  TokenUser = 1,
  TokenGroups,
  TokenPrivileges,
  TokenOwner,
  TokenPrimaryGroup,
  TokenDefaultDacl,
  TokenSource,
  TokenType,
  TokenImpersonationLevel,
  TokenStatistics,
  TokenRestrictedSids,
  TokenSessionId,
  TokenGroupsAndPrivileges,
  TokenSessionReference,
  TokenSandBoxInert,
  TokenAuditPolicy,
  TokenOrigin,
  TokenElevationType,
  TokenLinkedToken,
  TokenElevation,
  TokenHasRestrictions,
  TokenAccessInformation,
  TokenVirtualizationAllowed,
  TokenVirtualizationEnabled,
  TokenIntegrityLevel,
  TokenUIAccess,
  TokenMandatoryPolicy,
  TokenLogonSid,
  TokenIsAppContainer,
};

// Another process's token (the handle needs a query right) is a copy of its identity with the default
// privileges; an administrator's full token or LocalSystem may open any, others only tokens of their own user
// that are not elevated (ERROR_ACCESS_DENIED).
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token);
// The thread's impersonation token: ERROR_NO_TOKEN when it has none.
BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD desired_access, BOOL open_as_self, PHANDLE token);
// Impersonation. ImpersonateSelf puts a copy of the process token on the thread; ImpersonateLoggedOnUser a
// copy of a primary token or the impersonation token itself; SetThreadToken (thread NULL: the caller) an
// impersonation token or, given NULL, none. Privilege checks of the machine use the thread's token.
BOOL WINAPI ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token);
BOOL WINAPI SetThreadToken(PHANDLE thread, HANDLE token);
BOOL WINAPI RevertToSelf();
// TokenSessionId and TokenUIAccess (a DWORD each); the caller's token must have SeTcbPrivilege enabled
// (ERROR_PRIVILEGE_NOT_HELD).
BOOL WINAPI SetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD length);
// Supported classes: TokenUser, TokenGroups, TokenPrivileges, TokenOwner, TokenType, TokenImpersonationLevel,
// TokenSessionId, TokenElevationType, TokenLinkedToken, TokenElevation, TokenIntegrityLevel, TokenLogonSid,
// TokenUIAccess. TokenLinkedToken fails with ERROR_NO_SUCH_LOGON_SESSION for a token without one or whose
// linked logon session is gone.
// Others fail with ERROR_INVALID_PARAMETER.
BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD length,
                                PDWORD return_length);
// The pseudo handle (HANDLE)-4 of the process token, good for queries only.
HANDLE WINAPI GetCurrentProcessToken();
// Copies of a token with their own privilege state; DuplicateToken makes an impersonation copy (for
// CheckTokenMembership) with TOKEN_IMPERSONATE | TOKEN_QUERY access.
BOOL WINAPI DuplicateTokenEx(HANDLE existing, DWORD desired_access, LPSECURITY_ATTRIBUTES attributes,
                             SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, PHANDLE duplicate);
BOOL WINAPI DuplicateToken(HANDLE existing, SECURITY_IMPERSONATION_LEVEL level, PHANDLE duplicate);
// `token` NULL checks the caller's token; a primary token fails with ERROR_NO_IMPERSONATION_TOKEN.
BOOL WINAPI CheckTokenMembership(HANDLE token, PSID sid, PBOOL is_member);
BOOL WINAPI IsUserAnAdmin();

// --- Privileges ---------------------------------------------------------------------------------------------

struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
using PLUID_AND_ATTRIBUTES = LUID_AND_ATTRIBUTES*;
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;
constexpr DWORD SE_PRIVILEGE_USED_FOR_ACCESS = 0x80000000;

#define SE_CREATE_TOKEN_NAME L"SeCreateTokenPrivilege"
#define SE_ASSIGNPRIMARYTOKEN_NAME L"SeAssignPrimaryTokenPrivilege"
#define SE_LOCK_MEMORY_NAME L"SeLockMemoryPrivilege"
#define SE_INCREASE_QUOTA_NAME L"SeIncreaseQuotaPrivilege"
#define SE_MACHINE_ACCOUNT_NAME L"SeMachineAccountPrivilege"
#define SE_TCB_NAME L"SeTcbPrivilege"
#define SE_SECURITY_NAME L"SeSecurityPrivilege"
#define SE_TAKE_OWNERSHIP_NAME L"SeTakeOwnershipPrivilege"
#define SE_LOAD_DRIVER_NAME L"SeLoadDriverPrivilege"
#define SE_SYSTEM_PROFILE_NAME L"SeSystemProfilePrivilege"
#define SE_SYSTEMTIME_NAME L"SeSystemtimePrivilege"
#define SE_PROF_SINGLE_PROCESS_NAME L"SeProfileSingleProcessPrivilege"
#define SE_INC_BASE_PRIORITY_NAME L"SeIncreaseBasePriorityPrivilege"
#define SE_CREATE_PAGEFILE_NAME L"SeCreatePagefilePrivilege"
#define SE_CREATE_PERMANENT_NAME L"SeCreatePermanentPrivilege"
#define SE_BACKUP_NAME L"SeBackupPrivilege"
#define SE_RESTORE_NAME L"SeRestorePrivilege"
#define SE_SHUTDOWN_NAME L"SeShutdownPrivilege"
#define SE_DEBUG_NAME L"SeDebugPrivilege"
#define SE_AUDIT_NAME L"SeAuditPrivilege"
#define SE_SYSTEM_ENVIRONMENT_NAME L"SeSystemEnvironmentPrivilege"
#define SE_CHANGE_NOTIFY_NAME L"SeChangeNotifyPrivilege"
#define SE_REMOTE_SHUTDOWN_NAME L"SeRemoteShutdownPrivilege"
#define SE_UNDOCK_NAME L"SeUndockPrivilege"
#define SE_SYNC_AGENT_NAME L"SeSyncAgentPrivilege"
#define SE_ENABLE_DELEGATION_NAME L"SeEnableDelegationPrivilege"
#define SE_MANAGE_VOLUME_NAME L"SeManageVolumePrivilege"
#define SE_IMPERSONATE_NAME L"SeImpersonatePrivilege"
#define SE_CREATE_GLOBAL_NAME L"SeCreateGlobalPrivilege"
#define SE_TRUSTED_CREDMAN_ACCESS_NAME L"SeTrustedCredManAccessPrivilege"
#define SE_RELABEL_NAME L"SeRelabelPrivilege"
#define SE_INC_WORKING_SET_NAME L"SeIncreaseWorkingSetPrivilege"
#define SE_TIME_ZONE_NAME L"SeTimeZonePrivilege"
#define SE_CREATE_SYMBOLIC_LINK_NAME L"SeCreateSymbolicLinkPrivilege"
#define SE_DELEGATE_SESSION_USER_IMPERSONATE_NAME L"SeDelegateSessionUserImpersonatePrivilege"

// Names compare case-insensitively; ERROR_NO_SUCH_PRIVILEGE for an unknown one. Only the local machine.
BOOL WINAPI LookupPrivilegeValueW(LPCWSTR system_name, LPCWSTR name, PLUID luid);
// `chars` is the buffer size in characters; on ERROR_INSUFFICIENT_BUFFER it receives the size needed with the
// terminator, on success the length without it.
BOOL WINAPI LookupPrivilegeNameW(LPCWSTR system_name, PLUID luid, LPWSTR name, LPDWORD chars);
// Windows' semantics: succeeds with ERROR_NOT_ALL_ASSIGNED when a privilege the token lacks was named;
// `previous` receives the earlier state of the privileges that changed (ERROR_INSUFFICIENT_BUFFER with the
// size needed, and nothing changed, when it is too small).
BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disable_all, PTOKEN_PRIVILEGES new_state, DWORD buffer_length,
                                  PTOKEN_PRIVILEGES previous, PDWORD return_length);

namespace plx::platform {

// Whether the effective token (the thread's impersonation token, else the process token) holds the named
// privilege and has it enabled (for families that check it).
bool token_privilege_enabled(const wchar_t* name);

}  // namespace plx::platform
