// The desktop shell's ShellExecute, reached through the shell windows, the desktop's browser, its view and the
// shell application object.
#include "system/shell/shell_exec.h"

#include <optional>

#include "base/environment/os_version.h"
#include "base/helpers/co_initializer.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/com_ptr.h"

namespace plx::systools {

namespace {

using wrappers::bstr;
using wrappers::com_ptr;

// A string variant that owns its text.
struct text_variant {
  VARIANT v;
  explicit text_variant(const std::wstring& text) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    if (!v.bstrVal) throw exceptions::error(static_cast<int>(E_OUTOFMEMORY), "SysAllocString");
  }
  ~text_variant() { VariantClear(&v); }
  text_variant(const text_variant&) = delete;
  text_variant& operator=(const text_variant&) = delete;
};

}  // namespace

std::shared_ptr<shell_exec_intf> shell_exec::factory::create() { return std::make_shared<shell_exec>(); }

HRESULT detail::shell_execute_chain(const std::wstring& file, const std::wstring& parameters,
                                    const std::wstring& directory, const std::wstring& operation,
                                    bool allow_foreground) {
  com_ptr<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.out_void());
  if (FAILED(hr)) return hr;
  VARIANT location{}, root{};
  VariantInit(&location);
  location.vt = VT_I4;
  location.lVal = 0;
  VariantInit(&root);
  LONG hwnd = 0;
  com_ptr<IDispatch> desktop;
  hr = windows->FindWindowSW(&location, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, desktop.out());
  if (FAILED(hr)) return hr;
  if (!desktop.get()) return E_FAIL;
  com_ptr<IServiceProvider> provider;
  if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, provider.out_void()))) return hr;
  com_ptr<IShellBrowser> browser;
  if (FAILED(hr = provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.out_void()))) return hr;
  com_ptr<IShellView> view;
  if (FAILED(hr = browser->QueryActiveShellView(view.out()))) return hr;
  if (!view.get()) return E_FAIL;
  com_ptr<IDispatch> background;
  if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.out_void()))) return hr;
  com_ptr<IShellFolderViewDual> folder_view;
  if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folder_view.out_void()))) return hr;
  com_ptr<IDispatch> application;
  if (FAILED(hr = folder_view->get_Application(application.out()))) return hr;
  if (!application.get()) return E_FAIL;
  com_ptr<IShellDispatch2> shell;
  if (FAILED(hr = application->QueryInterface(IID_IShellDispatch2, shell.out_void()))) return hr;
  if (allow_foreground) AllowSetForegroundWindow(ASFW_ANY);
  const bstr target(file);
  const text_variant arguments(parameters), folder(directory), verb(operation);
  VARIANT show{};
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  return shell->ShellExecute(target.get(), arguments.v, folder.v, verb.v, show);
}

HRESULT ShellExecuteThroughDesktop(const std::wstring& file, const std::wstring& parameters,
                                   const std::wstring& directory, const std::wstring& operation) {
  std::optional<wrappers::co_initializer> com;
  try {
    com.emplace(COINIT_APARTMENTTHREADED);
  } catch (const exceptions::error& e) {
    return static_cast<HRESULT>(e.code());
  }
  return detail::shell_execute_chain(file, parameters, directory, operation, true);
}

HRESULT shell_exec::execute(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                            const std::wstring& operation) {
  if (environment::os_version::is_vista_or_later(0)) {
    return ShellExecuteThroughDesktop(file, parameters, directory, operation);
  }
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(init)) return init;
  const auto result = reinterpret_cast<std::uintptr_t>(
      ShellExecuteW(nullptr, operation.c_str(), file.c_str(), parameters.c_str(), directory.c_str(), SW_SHOWNORMAL));
  CoUninitialize();
  return result > 32 ? S_OK : E_FAIL;
}

}  // namespace plx::systools
