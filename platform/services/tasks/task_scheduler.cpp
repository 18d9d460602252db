// The Task Scheduler's COM objects over the task store.
#include "platform/services/tasks/task_scheduler.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/detail/com_counted.h"
#include "platform/security/detail/security_token.h"
#include "platform/services/detail/task_store.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/security/security_descriptors.h"
#include "platform/base/wide.h"

// Serves a tree of COM objects, from service to folder to task to XML text, over a task store that
// holds the data. A caller gets the service from create_task_scheduler_object, must call Connect
// before GetFolder, and then reaches tasks through folders. Folder and task objects carry just a
// path, so most calls resolve a name against it and go to the store afresh, while collections and
// definitions keep a snapshot. New objects are handed out with their creation reference, which the
// caller has to release. Methods report failure as an HRESULT and clear the out pointer they were
// given first.
const CLSID CLSID_TaskScheduler = {0x0F87369F, 0xA4E5, 0x4CFC, {0xBD, 0x3E, 0x73, 0xE6, 0x15, 0x45, 0x72, 0xDD}};
const IID IID_ITaskService = {0x2FABA4C7, 0x4DA9, 0x4013, {0x96, 0x97, 0x20, 0xCC, 0x3F, 0xD4, 0x0F, 0x85}};
const IID IID_ITaskFolder = {0x8CFAC062, 0xA080, 0x4C15, {0x9A, 0x88, 0xAA, 0x7C, 0x2A, 0xF8, 0x0D, 0xFC}};
const IID IID_IRegisteredTaskCollection = {
    0x86627EB4, 0x42A7, 0x41E4, {0xA4, 0xD9, 0xAC, 0x33, 0xA7, 0x2F, 0x2D, 0x52}};
const IID IID_IRegisteredTask = {0x9C86F320, 0xDEE3, 0x4DD1, {0xB9, 0x72, 0xA3, 0x03, 0xF2, 0x6B, 0x06, 0x1E}};
const IID IID_ITaskDefinition = {0xF5BC8FC5, 0x536D, 0x4F77, {0xB8, 0x52, 0xFB, 0xC1, 0x35, 0x6F, 0xDE, 0xB6}};

namespace {

namespace store = plx::platform::detail::task_store;
using plx::platform::detail::copy_text;

// Every object here answers IUnknown, IDispatch and its own interface.
template <class Interface>
class com_object : public plx::platform::detail::counted<Interface> {
 public:
  // Keeps a reference to the IID, not a copy, so the argument must outlive the object; the derived
  // classes pass the namespace-scope constants.
  explicit com_object(const IID& iid) : iid_(iid) {}

  HRESULT QueryInterface(const IID& iid, void** object) override {
    return this->answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &iid_});
  }

 private:
  const IID& iid_;
};

// An empty or null BSTR counts as empty just like VT_EMPTY and VT_NULL. A variant of another type
// never does, not even a VT_I4 holding 0.
bool empty_variant(const VARIANT& v) {
  return v.vt == VT_EMPTY || v.vt == VT_NULL || (v.vt == VT_BSTR && (!v.bstrVal || !*v.bstrVal));
}

// The conversion serves as a syntax check: the descriptor it allocates is released at once with
// LocalFree, and a failed conversion leaves nothing to release.
bool valid_sddl(const VARIANT& v) {
  if (v.vt != VT_BSTR) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(v.bstrVal, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  LocalFree(descriptor);
  return true;
}

// Holds the XML as it was when get_Definition read it; a later registration of the same task does
// not change this object.
class task_definition final : public com_object<ITaskDefinition> {
 public:
  explicit task_definition(std::wstring xml) : com_object(IID_ITaskDefinition), xml_(std::move(xml)) {}
  HRESULT get_XmlText(BSTR* xml) override { return copy_text(xml_, xml); }

 private:
  std::wstring xml_;
};

// Stores no task content. The name and path still answer after the task has been deleted, whereas
// the definition and XML are read from the store at each call and pass on its error.
class registered_task final : public com_object<IRegisteredTask> {
 public:
  explicit registered_task(std::wstring path) : com_object(IID_IRegisteredTask), path_(std::move(path)) {}
  HRESULT get_Name(BSTR* name) override { return copy_text(store::name_of(path_), name); }
  HRESULT get_Path(BSTR* path) override { return copy_text(path_, path); }
  HRESULT get_Definition(ITaskDefinition** definition) override {
    if (!definition) return E_POINTER;
    *definition = nullptr;
    std::wstring xml;
    if (const HRESULT hr = store::read_xml(path_, xml); FAILED(hr)) return hr;
    *definition = new task_definition(std::move(xml));
    return S_OK;
  }
  HRESULT get_Xml(BSTR* xml) override {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    std::wstring text;
    if (const HRESULT hr = store::read_xml(path_, text); FAILED(hr)) return hr;
    return copy_text(text, xml);
  }

 private:
  std::wstring path_;
};

// The paths are copied in at creation, so the count and positions stay stable while tasks are
// added or deleted. An item may therefore name a task that no longer exists.
class task_collection final : public com_object<IRegisteredTaskCollection> {
 public:
  explicit task_collection(std::vector<std::wstring> tasks)
      : com_object(IID_IRegisteredTaskCollection), tasks_(std::move(tasks)) {}
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(tasks_.size());
    return S_OK;
  }
  HRESULT get_Item(VARIANT index, IRegisteredTask** task) override {
    if (!task) return E_POINTER;
    *task = nullptr;
    if (index.vt == VT_BSTR) {
      for (const std::wstring& path : tasks_) {
        // The key is compared with the task's name, not its full path. A null BSTR matches nothing
        // and ends in ERROR_FILE_NOT_FOUND.
        if (index.bstrVal && plx::platform::iequals(store::name_of(path), index.bstrVal)) {
          *task = new registered_task(path);
          return S_OK;
        }
      }
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    LONG position = 0;
    if (index.vt == VT_I4) {
      position = index.lVal;
    } else if (index.vt == VT_INT) {
      position = index.intVal;
    } else {
      // No coercion is done: other integer types, such as VT_I2, are refused too.
      return E_INVALIDARG;
    }
    // Positions start at 1. With three tasks, 3 reads tasks_[2], while 0 and 4 give E_INVALIDARG.
    // Checking before the subtraction keeps a negative value out of the unsigned cast.
    if (position < 1 || position > static_cast<LONG>(tasks_.size())) return E_INVALIDARG;
    *task = new registered_task(tasks_[static_cast<std::size_t>(position - 1)]);
    return S_OK;
  }

 private:
  std::vector<std::wstring> tasks_;
};

// The path is not checked again once the object exists, so the folder may have been deleted
// meanwhile; each method relies on the store to notice.
class task_folder final : public com_object<ITaskFolder> {
 public:
  explicit task_folder(std::wstring path) : com_object(IID_ITaskFolder), path_(std::move(path)) {}

  HRESULT get_Name(BSTR* name) override { return copy_text(store::name_of(path_), name); }
  HRESULT get_Path(BSTR* path) override { return copy_text(path_, path); }
  HRESULT GetFolder(BSTR path, ITaskFolder** folder) override { return open_folder(path_, path, folder); }
  // The out pointer is optional: with null the folder is still created. Malformed SDDL is refused
  // before the store is touched.
  HRESULT CreateFolder(BSTR name, VARIANT sddl, ITaskFolder** folder) override {
    if (folder) *folder = nullptr;
    if (!empty_variant(sddl) && !valid_sddl(sddl)) return E_INVALIDARG;
    std::wstring full;
    if (const HRESULT hr = store::resolve(path_, name, full); FAILED(hr)) return hr;
    if (const HRESULT hr = store::create_folder(full); FAILED(hr)) return hr;
    if (folder) *folder = new task_folder(full);
    return S_OK;
  }
  HRESULT DeleteFolder(BSTR name, LONG flags) override {
    if (flags != 0 || !name || !*name) return E_INVALIDARG;
    std::wstring full;
    if (const HRESULT hr = store::resolve(path_, name, full); FAILED(hr)) return hr;
    return store::delete_folder(full);
  }
  HRESULT GetTask(BSTR path, IRegisteredTask** task) override {
    if (!task) return E_POINTER;
    *task = nullptr;
    std::wstring full;
    if (const HRESULT hr = store::resolve(path_, path, full); FAILED(hr)) return hr;
    if (!store::task_exists(full)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *task = new registered_task(full);
    return S_OK;
  }
  HRESULT GetTasks(LONG flags, IRegisteredTaskCollection** tasks) override {
    if (!tasks) return E_POINTER;
    *tasks = nullptr;
    if (flags & ~TASK_ENUM_HIDDEN) return E_INVALIDARG;
    // Tells a folder that has gone, which is an error, from one without tasks, which gives a
    // collection with count 0.
    if (!store::folder_exists(path_)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *tasks = new task_collection(store::tasks_of(path_, flags & TASK_ENUM_HIDDEN));
    return S_OK;
  }
  HRESULT DeleteTask(BSTR name, LONG flags) override {
    if (flags != 0 || !name || !*name) return E_INVALIDARG;
    std::wstring full;
    if (const HRESULT hr = store::resolve(path_, name, full); FAILED(hr)) return hr;
    return store::delete_task(full);
  }
  // The checks run from the arguments through the XML and the caller's rights to the path, and the
  // store is written last, so a refused call leaves it unchanged.
  HRESULT RegisterTask(BSTR path, BSTR xml, LONG flags, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT,
                       IRegisteredTask** task) override {
    if (task) *task = nullptr;
    constexpr LONG k_modifiers = TASK_DISABLE | TASK_DONT_ADD_PRINCIPAL_ACE | TASK_IGNORE_REGISTRATION_TRIGGERS;
    const bool validate_only = (flags & TASK_VALIDATE_ONLY) != 0;
    // TASK_VALIDATE_ONLY must stand alone: combined with TASK_CREATE or a modifier it is refused.
    // Flags of 0 pass here but can never register, because the create and update tests below
    // reject both cases.
    if (!xml || (flags & ~(TASK_VALIDATE_ONLY | TASK_CREATE_OR_UPDATE | k_modifiers)) ||
        (validate_only && flags != TASK_VALIDATE_ONLY)) {
      return E_INVALIDARG;
    }
    if (const HRESULT hr = store::validate_xml(xml); FAILED(hr)) return hr;
    // Returns before the rights and path are examined, so validation needs no administrator and
    // says nothing about whether the path is usable. The task pointer stays null.
    if (validate_only) return S_OK;
    // Only a full administrator may register a task with a boot trigger. The test reads the XML,
    // hence its place after validate_xml.
    if (store::has_boot_trigger(xml) &&
        !plx::platform::detail::full_administrator(plx::platform::detail::process_token()->kind)) {
      return E_ACCESSDENIED;
    }
    std::wstring full;
    if (path && *path) {
      if (const HRESULT hr = store::resolve(path_, path, full); FAILED(hr)) return hr;
    } else {
      full = L"\\" + store::new_id();  // the root folder, whichever folder was asked
    }
    // A task cannot take the root's path or that of an existing folder, whatever the flags say.
    if (full == L"\\" || store::folder_exists(full)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    const bool exists = store::task_exists(full);
    // With TASK_CREATE alone an existing task gives ERROR_ALREADY_EXISTS; with TASK_UPDATE alone a
    // missing one gives ERROR_FILE_NOT_FOUND. TASK_CREATE_OR_UPDATE passes both tests.
    if (exists && !(flags & TASK_UPDATE)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    if (!exists && !(flags & TASK_CREATE)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // The disabled state is carried in the stored XML itself, so a later get_Xml returns the
    // altered text rather than the caller's.
    const std::wstring stored = (flags & TASK_DISABLE) ? store::disabled_xml(xml) : std::wstring(xml);
    if (const HRESULT hr = store::write_task(full, stored); FAILED(hr)) return hr;
    if (task) *task = new registered_task(full);
    return S_OK;
  }

  // Static so that the service can open folders from the root without first making a folder
  // object. The existence test means a folder object is handed out only for a path the store knew
  // at that moment.
  static HRESULT open_folder(const std::wstring& base, BSTR path, ITaskFolder** folder) {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    std::wstring full;
    if (const HRESULT hr = store::resolve(base, path, full); FAILED(hr)) return hr;
    if (!store::folder_exists(full)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *folder = new task_folder(full);
    return S_OK;
  }

 private:
  std::wstring path_;
};

class task_service final : public com_object<ITaskService> {
 public:
  task_service() : com_object(IID_ITaskService) {}

  HRESULT GetFolder(BSTR path, ITaskFolder** folder) override {
    if (!connected_) {
      if (folder) *folder = nullptr;
      return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    }
    return task_folder::open_folder(L"\\", path, folder);
  }
  // Accepts no server, this machine's name or localhost, and no credentials. A refused call leaves
  // an earlier connection in place, since connected_ is set only at the end and never cleared.
  HRESULT Connect(VARIANT server, VARIANT user, VARIANT domain, VARIANT password) override {
    if (!empty_variant(server)) {
      // A BSTR is non-null here because empty_variant has already taken out the null ones.
      const std::wstring name = server.vt == VT_BSTR ? server.bstrVal : L"";
      const std::wstring own = plx::platform::current_machine().profile().computer_name;
      if (!plx::platform::iequals(name, own) && !plx::platform::iequals(name, L"localhost")) {
        return HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
      }
    }
    if (!empty_variant(user) || !empty_variant(domain) || !empty_variant(password)) {
      return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    connected_ = true;
    return S_OK;
  }
  HRESULT get_Connected(VARIANT_BOOL* connected) override {
    if (!connected) return E_POINTER;
    *connected = connected_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  // Atomic because Connect and GetFolder may run on different threads.
  std::atomic<bool> connected_{false};
};

}  // namespace

namespace plx::platform::detail {

HRESULT create_task_scheduler_object(const CLSID& clsid, const IID& iid, void** object) {
  // The class counts as unregistered on a machine profile with a major version below 6, as any
  // other CLSID does; the out pointer is not written in that case.
  if (!(clsid == CLSID_TaskScheduler) || current_machine().profile().major_version < 6) return REGDB_E_CLASSNOTREG;
  auto* service = new task_service;
  const HRESULT hr = service->QueryInterface(iid, object);
  // Drops the creation reference. After a successful query the caller's reference is the only one
  // left; after a failed one this destroys the service.
  service->Release();
  return hr;
}

}  // namespace plx::platform::detail
