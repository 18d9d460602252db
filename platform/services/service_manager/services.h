// The service control manager of the simulated machine. Its database is the registry's
// HKLM\SYSTEM\CurrentControlSet\Services: the first service call of a boot registers every sub-key that has a
// "Type" value, CreateServiceW registers a service and writes its key, DeleteService marks it for delete and
// both go once the service has stopped and its last handle is closed. The running state (status, process,
// controls in flight, open handles) lives in the machine root's services.shm for the current boot only, so a
// restart of the machine leaves every service stopped again, apart from drivers and the services with boot,
// system or automatic start that are not ours and whose image is a program, which a boot has started. A
// registered service whose key is removed stays registered until the next boot.
//
// A service whose image is one of our programs runs as a process of the machine and speaks the service
// protocol (StartServiceCtrlDispatcherW, RegisterServiceCtrlHandlerExW, SetServiceStatus): its controls are
// handed to its handler and ControlService answers with the status the handler left. Drivers and the other
// services whose image is a Windows program only change state: a start passes through SERVICE_START_PENDING
// and a stop through SERVICE_STOP_PENDING for "pending_ms" machine milliseconds (the profile's "services"
// object, default 500; negative: the pending state never ends), and they accept the controls of
// "controls_accepted" (default SERVICE_ACCEPT_STOP). Both can be set per service under "services"/"<name>" in
// the profile.
//
// Thread safety: every function may be called from any thread; SC_HANDLEs may be shared between threads.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/types.h"

// The service manager's own error codes (the others it answers are in platform/base/errors.h).
constexpr DWORD ERROR_INVALID_SERVICE_ACCOUNT = 1057;
constexpr DWORD ERROR_SERVICE_LOGON_FAILED = 1069;
constexpr DWORD ERROR_CIRCULAR_DEPENDENCY = 1059;
constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD ERROR_PROCESS_ABORTED = 1067;
constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
constexpr DWORD ERROR_SERVICE_DEPENDENCY_DELETED = 1075;
constexpr DWORD ERROR_DUPLICATE_SERVICE_NAME = 1078;
constexpr DWORD ERROR_SERVICE_NOT_IN_EXE = 1083;

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
using LPSC_HANDLE = SC_HANDLE*;
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

#define SERVICES_ACTIVE_DATABASEW L"ServicesActive"
constexpr wchar_t SC_GROUP_IDENTIFIERW = L'+';

// Manager rights.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_LOCK = 0x0008;
constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0x000F003F;

// Service rights.
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;

// Types.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x00000002;
constexpr DWORD SERVICE_ADAPTER = 0x00000004;
constexpr DWORD SERVICE_RECOGNIZER_DRIVER = 0x00000008;
constexpr DWORD SERVICE_DRIVER = 0x0000000B;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x00000020;
constexpr DWORD SERVICE_WIN32 = 0x00000030;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x00000100;

// Start types.
constexpr DWORD SERVICE_BOOT_START = 0x00000000;
constexpr DWORD SERVICE_SYSTEM_START = 0x00000001;
constexpr DWORD SERVICE_AUTO_START = 0x00000002;
constexpr DWORD SERVICE_DEMAND_START = 0x00000003;
constexpr DWORD SERVICE_DISABLED = 0x00000004;

constexpr DWORD SERVICE_ERROR_IGNORE = 0x00000000;
constexpr DWORD SERVICE_ERROR_NORMAL = 0x00000001;
constexpr DWORD SERVICE_ERROR_SEVERE = 0x00000002;
constexpr DWORD SERVICE_ERROR_CRITICAL = 0x00000003;
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

// States.
constexpr DWORD SERVICE_STOPPED = 0x00000001;
constexpr DWORD SERVICE_START_PENDING = 0x00000002;
constexpr DWORD SERVICE_STOP_PENDING = 0x00000003;
constexpr DWORD SERVICE_RUNNING = 0x00000004;
constexpr DWORD SERVICE_CONTINUE_PENDING = 0x00000005;
constexpr DWORD SERVICE_PAUSE_PENDING = 0x00000006;
constexpr DWORD SERVICE_PAUSED = 0x00000007;

// Controls; 128 to 255 are the service's own and reach it whatever it accepts.
constexpr DWORD SERVICE_CONTROL_STOP = 0x00000001;
constexpr DWORD SERVICE_CONTROL_PAUSE = 0x00000002;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 0x00000003;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 0x00000004;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 0x00000005;
constexpr DWORD SERVICE_CONTROL_PARAMCHANGE = 0x00000006;

constexpr DWORD SERVICE_ACCEPT_STOP = 0x00000001;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x00000002;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x00000004;
constexpr DWORD SERVICE_ACCEPT_PARAMCHANGE = 0x00000008;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

struct SERVICE_STATUS_PROCESS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
  DWORD dwProcessId;
  DWORD dwServiceFlags;
};
using LPSERVICE_STATUS_PROCESS = SERVICE_STATUS_PROCESS*;

enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };

// Only the local machine's active database (another machine name: ERROR_INVALID_NAME; another database:
// ERROR_DATABASE_DOES_NOT_EXIST). A process
// without a full administrator token gets only SC_MANAGER_CONNECT, SC_MANAGER_ENUMERATE_SERVICE and
// SC_MANAGER_QUERY_LOCK_STATUS (else ERROR_ACCESS_DENIED), and on services only the query, enumerate,
// interrogate and user-defined-control rights.
// ERROR_SHUTDOWN_IN_PROGRESS, here and from OpenServiceW, while the session is ending (SM_SHUTTINGDOWN).
SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine_name, LPCWSTR database_name, DWORD desired_access);
// Names are matched without regard to case. ERROR_SERVICE_DOES_NOT_EXIST, ERROR_INVALID_NAME for an empty
// or over-long name.
SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR service_name, DWORD desired_access);
// Registers the service and writes its key: "Type", "Start", "ErrorControl", "ImagePath" (REG_EXPAND_SZ),
// "DisplayName", "ObjectName" (LocalSystem when null), "Group" and "Tag" (the next tag of the group when a
// tag is asked for), "DependOnService" and "DependOnGroup" (REG_MULTI_SZ, group names marked with '+' in
// `dependencies`). ERROR_SERVICE_EXISTS; ERROR_SERVICE_MARKED_FOR_DELETE while a deleted one is still
// registered; ERROR_DUPLICATE_SERVICE_NAME for a display name that another service has as its name or
// display name; ERROR_CIRCULAR_DEPENDENCY for a service that depends on itself; ERROR_INVALID_SERVICE_ACCOUNT
// for an account the machine does not have; ERROR_INVALID_NAME for a display name over 256 characters;
// ERROR_INVALID_PARAMETER for SERVICE_INTERACTIVE_PROCESS with an account other than LocalSystem.
SC_HANDLE WINAPI CreateServiceW(SC_HANDLE manager, LPCWSTR service_name, LPCWSTR display_name, DWORD desired_access,
                                DWORD service_type, DWORD start_type, DWORD error_control, LPCWSTR binary_path,
                                LPCWSTR load_order_group, LPDWORD tag_id, LPCWSTR dependencies,
                                LPCWSTR service_start_name, LPCWSTR password);
// Needs DELETE. Marks the service for delete ("DeleteFlag" in its key): it and its key go once it is stopped
// and every handle to it, of every process, is closed; a boot removes what is still marked.
BOOL WINAPI DeleteService(SC_HANDLE service);
BOOL WINAPI CloseServiceHandle(SC_HANDLE handle);

BOOL WINAPI QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL WINAPI QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE level, LPBYTE buffer, DWORD size,
                                 LPDWORD bytes_needed);
// Starts the services it depends on first (ERROR_SERVICE_DEPENDENCY_FAIL when one cannot start,
// ERROR_SERVICE_DEPENDENCY_DELETED when one is not registered). ERROR_PATH_NOT_FOUND when a service's image
// is missing, ERROR_BAD_EXE_FORMAT when it is no program; the service stays stopped. Until the service
// reports, its status is START_PENDING with checkpoint 0 and a wait hint of 2 seconds. One of our programs is started with the
// image path as its command line and StartServiceW returns once it has connected through
// StartServiceCtrlDispatcherW (ERROR_SERVICE_REQUEST_TIMEOUT when it ends or 30 real seconds pass
// first). ERROR_SERVICE_DISABLED, ERROR_SERVICE_ALREADY_RUNNING unless stopped.
BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD argument_count, LPCWSTR* arguments);
// Fills `status` on success and on ERROR_INVALID_SERVICE_CONTROL (a control the service does not accept),
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL (a pending state) and ERROR_SERVICE_NOT_ACTIVE (stopped).
// ERROR_DEPENDENT_SERVICES_RUNNING for a stop while a service that depends on it runs. A service of ours
// answers within 30 seconds of real time (else ERROR_SERVICE_REQUEST_TIMEOUT); a handler that answers
// ERROR_CALL_NOT_IMPLEMENTED gives ERROR_INVALID_SERVICE_CONTROL.
BOOL WINAPI ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);

// Failure actions, kept in the key's "FailureActions" value (docs/formats/service-database.md). When the
// process of a service of ours ends without having reported SERVICE_STOPPED, the service is stopped with
// ERROR_PROCESS_ABORTED and the action of its failure count is taken: SC_ACTION_RESTART starts it again
// once its delay has passed (at the next service call that looks at it); the other actions do nothing here.
constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;
constexpr DWORD SERVICE_CONFIG_FAILURE_ACTIONS = 2;
// Kept as Windows keeps it, in the key's REG_DWORD "LaunchProtected" (absent: none). The manager refuses
// ChangeServiceConfigW for a service launched protected (ERROR_ACCESS_DENIED).
constexpr DWORD SERVICE_CONFIG_LAUNCH_PROTECTED = 12;
constexpr DWORD SERVICE_LAUNCH_PROTECTED_NONE = 0;
constexpr DWORD SERVICE_LAUNCH_PROTECTED_WINDOWS = 1;
constexpr DWORD SERVICE_LAUNCH_PROTECTED_WINDOWS_LIGHT = 2;
constexpr DWORD SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT = 3;

struct SERVICE_LAUNCH_PROTECTED_INFO {
  DWORD dwLaunchProtected;
};

enum SC_ACTION_TYPE { SC_ACTION_NONE = 0, SC_ACTION_RESTART = 1, SC_ACTION_REBOOT = 2, SC_ACTION_RUN_COMMAND = 3 };

struct SC_ACTION {
  SC_ACTION_TYPE Type;
  DWORD Delay;  // machine milliseconds
};

struct SERVICE_FAILURE_ACTIONSW {
  DWORD dwResetPeriod;  // seconds without failure after which the count starts again; INFINITE: never
  LPWSTR lpRebootMsg;
  LPWSTR lpCommand;
  DWORD cActions;
  SC_ACTION* lpsaActions;
};

struct SERVICE_DESCRIPTIONW {
  LPWSTR lpDescription;
};

// Changes the fields that are not SERVICE_NO_CHANGE or null, in the key and in the manager's record:
// "Type", "Start", "ErrorControl", "ImagePath", "Group" (an empty text removes it), "DependOnService" and
// "DependOnGroup" (both rewritten), "ObjectName", "DisplayName". Needs SERVICE_CHANGE_CONFIG. A tag is not
// handed out (`tag_id` non-null: ERROR_INVALID_PARAMETER); ERROR_ACCESS_DENIED for a protected service.
BOOL WINAPI ChangeServiceConfigW(SC_HANDLE service, DWORD service_type, DWORD start_type, DWORD error_control,
                                 LPCWSTR binary_path, LPCWSTR load_order_group, LPDWORD tag_id, LPCWSTR dependencies,
                                 LPCWSTR service_start_name, LPCWSTR password, LPCWSTR display_name);

// SERVICE_CONFIG_DESCRIPTION, SERVICE_CONFIG_FAILURE_ACTIONS and SERVICE_CONFIG_LAUNCH_PROTECTED
// (ERROR_INVALID_LEVEL otherwise). Null
// strings and a null action list leave those parts as they are (the reset period and count are then
// ignored); a restart action needs a handle with SERVICE_START (else ERROR_ACCESS_DENIED).
BOOL WINAPI ChangeServiceConfig2W(SC_HANDLE service, DWORD info_level, LPVOID info);
// ERROR_INSUFFICIENT_BUFFER with the bytes needed in *bytes_needed.
BOOL WINAPI QueryServiceConfig2W(SC_HANDLE service, DWORD info_level, LPBYTE buffer, DWORD size,
                                 LPDWORD bytes_needed);

// The service side of the protocol, in a process the manager started.
using LPSERVICE_MAIN_FUNCTIONW = void(WINAPI*)(DWORD argc, LPWSTR* argv);
using LPHANDLER_FUNCTION_EX = DWORD(WINAPI*)(DWORD control, DWORD event_type, LPVOID event_data, LPVOID context);

struct SERVICE_TABLE_ENTRYW {
  LPWSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

// Runs the service's main function on a thread of its own (with the service's name and the start
// arguments), calls its handler for each control on the calling thread, and returns once the service has
// reported SERVICE_STOPPED. ERROR_FAILED_SERVICE_CONTROLLER_CONNECT in a process the manager did not start,
// ERROR_SERVICE_ALREADY_RUNNING when called twice. The table's first entry serves the process's service
// (the name is not compared for a table of one entry, as for own-process services).
BOOL WINAPI StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
// The name is not compared (own-process services); ERROR_SERVICE_NOT_IN_EXE before the dispatcher connected.
SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerExW(LPCWSTR service_name, LPHANDLER_FUNCTION_EX handler,
                                                           LPVOID context);
// ERROR_INVALID_DATA for a state outside 1..7, ERROR_INVALID_HANDLE for a handle not returned above.
BOOL WINAPI SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status);

namespace plx::platform {

// Test hook: how many status queries (QueryServiceStatus and QueryServiceStatusEx) the service has answered
// in this boot, from every process of the machine; 0 for a service that is not registered.
DWORD service_status_queries(const wchar_t* service_name);

}  // namespace plx::platform
