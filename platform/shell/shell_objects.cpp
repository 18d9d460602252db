// The shell's automation objects over the machine's explorer.exe processes, and the shell's plain start.
#include "platform/shell/shell_objects.h"

#include <atomic>
#include <new>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/base/wide.h"
#include "platform/shell/detail/url_commands.h"

const GUID CLSID_ShellWindows = {0x9BA05972, 0xF6A8, 0x11CF, {0xA4, 0x42, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x39}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellWindows = {0x85CB6900, 0x4D95, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID IID_IServiceProvider = {0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
const GUID SID_STopLevelBrowser = {0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};
const IID IID_IShellBrowser = {0x000214E2, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellView = {0x000214E3, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellFolderViewDual = {0xE7A1AF80, 0x4D96, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID IID_IShellDispatch2 = {0xA4C6892C, 0x3BA9, 0x11D2, {0x9D, 0xEA, 0x00, 0xC0, 0x4F, 0xB1, 0x61, 0x62}};

namespace {

bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The shell process to act for: the oldest explorer.exe of the caller's session, else of any session.
DWORD find_shell() {
  DWORD own_session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &own_session);
  DWORD any = 0;
  for (const auto& p : plx::platform::list_processes()) {
    const std::size_t slash = p.image.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? p.image : p.image.substr(slash + 1);
    if (!plx::platform::iequals(name, L"explorer.exe")) continue;
    DWORD session = 0;
    if (!ProcessIdToSessionId(p.pid, &session)) continue;
    if (session == own_session) return p.pid;
    if (!any) any = p.pid;
  }
  return any;
}

HRESULT start_for_shell(DWORD shell, const std::wstring& line) {
  HANDLE parent = OpenProcess(PROCESS_CREATE_PROCESS, FALSE, shell);
  if (!parent) return HRESULT_FROM_WIN32(GetLastError());
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<BYTE> block(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(block.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof(parent), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = list;
  std::wstring writable = line;
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                                 nullptr, nullptr, &startup.StartupInfo, &started);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(list);
  CloseHandle(parent);
  if (!ok) return HRESULT_FROM_WIN32(error);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return S_OK;
}

std::wstring text_of(const VARIANT& v) { return v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : L""; }

// One object answers for every interface of the chain, from the shell windows to the shell application.
class desktop_shell final : public IShellWindows,
                            public IServiceProvider,
                            public IShellBrowser,
                            public IShellView,
                            public IShellFolderViewDual,
                            public IShellDispatch2 {
 public:
  explicit desktop_shell(DWORD shell) : shell_(shell) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (same(iid, IID_IUnknown) || same(iid, IID_IDispatch) || same(iid, IID_IShellWindows)) {
      *object = static_cast<IShellWindows*>(this);
    } else if (shell_ && same(iid, IID_IServiceProvider)) {
      *object = static_cast<IServiceProvider*>(this);
    } else if (shell_ && same(iid, IID_IShellBrowser)) {
      *object = static_cast<IShellBrowser*>(this);
    } else if (shell_ && same(iid, IID_IShellView)) {
      *object = static_cast<IShellView*>(this);
    } else if (shell_ && same(iid, IID_IShellFolderViewDual)) {
      *object = static_cast<IShellFolderViewDual*>(this);
    } else if (shell_ && same(iid, IID_IShellDispatch2)) {
      *object = static_cast<IShellDispatch2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT FindWindowSW(VARIANT* location, VARIANT*, int window_class, LONG* hwnd, int options,
                       IDispatch** dispatch) override {
    if (!dispatch) return E_POINTER;
    *dispatch = nullptr;
    if (hwnd) *hwnd = 0;
    if (!location || location->vt != VT_I4 || location->lVal != 0 || window_class != SWC_DESKTOP ||
        !(options & SWFO_NEEDDISPATCH)) {
      return S_FALSE;
    }
    const DWORD shell = find_shell();
    if (!shell) return S_FALSE;
    *dispatch = static_cast<IShellWindows*>(new desktop_shell(shell));
    if (hwnd) *hwnd = static_cast<LONG>(shell);
    return S_OK;
  }
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
    if (!same(service, SID_STopLevelBrowser)) return E_NOINTERFACE;
    return QueryInterface(iid, object);
  }
  HRESULT QueryActiveShellView(IShellView** view) override {
    return QueryInterface(IID_IShellView, reinterpret_cast<void**>(view));
  }
  HRESULT GetItemObject(UINT item, REFIID iid, void** object) override {
    if (item != SVGIO_BACKGROUND) return E_NOTIMPL;
    if (!same(iid, IID_IDispatch)) return QueryInterface(iid, object);
    if (!object) return E_POINTER;
    *object = static_cast<IShellFolderViewDual*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT get_Application(IDispatch** application) override {
    if (!application) return E_POINTER;
    *application = static_cast<IShellDispatch2*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT ShellExecute(BSTR file, VARIANT parameters, VARIANT, VARIANT operation, VARIANT) override {
    if (!file || !*file) return E_INVALIDARG;
    const std::wstring verb = text_of(operation);
    if (!verb.empty() && !plx::platform::iequals(verb, L"open")) return E_NOTIMPL;
    std::wstring line;
    if (plx::platform::detail::web_url_command(file, line)) {
      if (line.empty()) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
      return start_for_shell(shell_, line);
    }
    line = L"\"" + std::wstring(file) + L"\"";
    if (const std::wstring p = text_of(parameters); !p.empty()) line += L" " + p;
    return start_for_shell(shell_, line);
  }

 private:
  ~desktop_shell() = default;
  std::atomic<ULONG> count_{1};
  DWORD shell_;  // 0 for the shell windows object itself
};

}  // namespace

namespace plx::platform::detail {

HRESULT create_shell_object(const CLSID& clsid, const IID& iid, void** object) {
  if (!same(clsid, CLSID_ShellWindows)) return REGDB_E_CLASSNOTREG;
  auto* windows = new desktop_shell(0);
  const HRESULT hr = windows->QueryInterface(iid, object);
  static_cast<IShellWindows*>(windows)->Release();
  return hr;
}

}  // namespace plx::platform::detail

HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HINSTANCE WINAPI ShellExecuteW(HANDLE, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int) {
  auto code = [](std::uintptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
  if (!file || !*file) return code(ERROR_FILE_NOT_FOUND);
  if (operation && *operation && !plx::platform::iequals(operation, L"open")) return code(SE_ERR_NOASSOC);
  std::wstring line;
  if (plx::platform::detail::web_url_command(file, line)) {
    if (line.empty()) return code(SE_ERR_NOASSOC);
  } else {
    line = L"\"" + std::wstring(file) + L"\"";
    if (parameters && *parameters) line += L" " + std::wstring(parameters);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory && *directory ? directory : nullptr, &startup, &started)) {
    const DWORD e = GetLastError();
    return code(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_ACCESS_DENIED ? e : SE_ERR_NOASSOC);
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return code(42);
}
