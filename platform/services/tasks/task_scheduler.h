// The Task Scheduler 2.0 objects of the machine (Windows Vista and later), over the task store as Windows
// keeps it: each task is an XML file under C:\Windows\System32\Tasks (its folder path below that folder,
// written in UTF-16LE with a byte-order mark) and its registry entries under
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule\TaskCache: "Tree\<folder path>\<name>" with the
// task's "Id" (a braced GUID) and "Index" (3), "Tasks\{id}" with its "Path", and "Plain\{id}". Folders are
// the keys of "Tree" without an "Id" and the directories under Tasks. A task is hidden when its XML says
// <Settings><Hidden>true</Hidden></Settings>.
//
// The interfaces carry only the methods that callers here use, under their Windows names. The service
// connects to the local machine only; tasks run nothing here. Folder and task paths are "\"-separated,
// absolute or relative to the folder asked; an empty, "." or ".." component, or one that begins or ends with
// a blank, is refused with HRESULT_FROM_WIN32(ERROR_INVALID_NAME). A missing folder or task gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
// a folder that still holds tasks or folders HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY), an existing one
// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), text that is not a task's XML SCHED_E_MALFORMEDXML, a <Task>
// outside the task namespace SCHED_E_NAMESPACE, an element of <Task> the schema does not have
// SCHED_E_UNEXPECTEDNODE, one without <Actions> SCHED_E_MISSINGNODE.
//
// Thread safety: objects may be used from any thread that initialised COM; each call reads the store afresh
// (a task collection is a snapshot taken by GetTasks).
#pragma once

#include "platform/com/com_objects.h"

enum TASK_ENUM_FLAGS { TASK_ENUM_HIDDEN = 0x1 };

enum TASK_CREATION {
  TASK_VALIDATE_ONLY = 0x1,
  TASK_CREATE = 0x2,
  TASK_UPDATE = 0x4,
  TASK_CREATE_OR_UPDATE = 0x6,
  TASK_DISABLE = 0x8,
  TASK_DONT_ADD_PRINCIPAL_ACE = 0x10,
  TASK_IGNORE_REGISTRATION_TRIGGERS = 0x20,
};

enum TASK_LOGON_TYPE {
  TASK_LOGON_NONE = 0,
  TASK_LOGON_PASSWORD = 1,
  TASK_LOGON_S4U = 2,
  TASK_LOGON_INTERACTIVE_TOKEN = 3,
  TASK_LOGON_GROUP = 4,
  TASK_LOGON_SERVICE_ACCOUNT = 5,
  TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD = 6,
};

constexpr HRESULT SCHED_E_UNEXPECTEDNODE = static_cast<HRESULT>(0x80041316);
constexpr HRESULT SCHED_E_NAMESPACE = static_cast<HRESULT>(0x80041317);
constexpr HRESULT SCHED_E_MISSINGNODE = static_cast<HRESULT>(0x80041319);
constexpr HRESULT SCHED_E_MALFORMEDXML = static_cast<HRESULT>(0x8004131A);

struct ITaskDefinition : IDispatch {
  virtual HRESULT get_XmlText(BSTR* xml) = 0;

 protected:
  ~ITaskDefinition() = default;
};

struct IRegisteredTask : IDispatch {
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_Path(BSTR* path) = 0;
  virtual HRESULT get_Definition(ITaskDefinition** definition) = 0;
  virtual HRESULT get_Xml(BSTR* xml) = 0;

 protected:
  ~IRegisteredTask() = default;
};

struct IRegisteredTaskCollection : IDispatch {
  virtual HRESULT get_Count(LONG* count) = 0;
  // By 1-based position (VT_I4 or VT_INT; E_INVALIDARG outside 1..count) or by name (VT_BSTR).
  virtual HRESULT get_Item(VARIANT index, IRegisteredTask** task) = 0;

 protected:
  ~IRegisteredTaskCollection() = default;
};

struct ITaskFolder : IDispatch {
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_Path(BSTR* path) = 0;
  virtual HRESULT GetFolder(BSTR path, ITaskFolder** folder) = 0;
  // Creates the folder and any missing folder above it. `sddl` is empty or an SDDL text (E_INVALIDARG
  // otherwise); the folder's security is not kept.
  virtual HRESULT CreateFolder(BSTR name, VARIANT sddl, ITaskFolder** folder) = 0;
  // `flags` must be 0; the root cannot be deleted (E_INVALIDARG).
  virtual HRESULT DeleteFolder(BSTR name, LONG flags) = 0;
  virtual HRESULT GetTask(BSTR path, IRegisteredTask** task) = 0;
  // `flags`: 0 or TASK_ENUM_HIDDEN (hidden tasks are listed only with it).
  virtual HRESULT GetTasks(LONG flags, IRegisteredTaskCollection** tasks) = 0;
  // `flags` must be 0.
  virtual HRESULT DeleteTask(BSTR name, LONG flags) = 0;
  // Registers the task's XML under `path` (creating missing folders) with TASK_CREATE, TASK_UPDATE or both,
  // which TASK_DISABLE (the task is stored with <Settings><Enabled>false), TASK_DONT_ADD_PRINCIPAL_ACE and
  // TASK_IGNORE_REGISTRATION_TRIGGERS may join; TASK_VALIDATE_ONLY alone checks the XML (E_INVALIDARG with
  // any of the others). A null or empty path registers the task in the root folder under a new braced GUID.
  // A task with a boot trigger needs an elevated administrator (E_ACCESSDENIED). The account arguments are
  // accepted and not used.
  virtual HRESULT RegisterTask(BSTR path, BSTR xml, LONG flags, VARIANT user, VARIANT password,
                               TASK_LOGON_TYPE logon_type, VARIANT sddl, IRegisteredTask** task) = 0;

 protected:
  ~ITaskFolder() = default;
};

struct ITaskService : IDispatch {
  // HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED) before Connect.
  virtual HRESULT GetFolder(BSTR path, ITaskFolder** folder) = 0;
  // Empty variants (or the computer's own name) connect to this machine; another server gives
  // HRESULT_FROM_WIN32(ERROR_BAD_NETPATH) and credentials HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED).
  virtual HRESULT Connect(VARIANT server, VARIANT user, VARIANT domain, VARIANT password) = 0;
  virtual HRESULT get_Connected(VARIANT_BOOL* connected) = 0;

 protected:
  ~ITaskService() = default;
};

extern const CLSID CLSID_TaskScheduler;
extern const IID IID_ITaskService;
extern const IID IID_ITaskFolder;
extern const IID IID_IRegisteredTaskCollection;
extern const IID IID_IRegisteredTask;
extern const IID IID_ITaskDefinition;
