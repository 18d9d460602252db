// The desktop shell's automation objects: the shell windows, the desktop's browser, its active view and the
// shell application object whose ShellExecute starts a program as the shell's user. The shell is a running
// process of the machine whose image is named explorer.exe; the object finds the first one (oldest first)
// in the caller's session, else in any session. A program it starts is a child of the shell process and
// runs with the shell's token in the shell's session.
//
// The interfaces carry only the methods that callers here use, under their Windows names; the objects are
// in-process and reference-counted as COM objects are. CoCreateInstance (com_objects.h) makes the shell windows.
//
// Thread safety: objects may be used from any thread; the calling thread must have initialised COM.
#pragma once

#include "platform/com/com.h"
#include "platform/com/com_objects.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/base/types.h"
#include "platform/gui/windows/window_foreground.h"

constexpr int SWC_DESKTOP = 8;
constexpr int SWFO_NEEDDISPATCH = 1;
constexpr UINT SVGIO_BACKGROUND = 0;

struct IShellWindows : IDispatch {
  // The desktop window's dispatch object: S_FALSE and null when no shell runs.
  virtual HRESULT FindWindowSW(VARIANT* location, VARIANT* root, int window_class, LONG* hwnd, int options,
                               IDispatch** dispatch) = 0;

 protected:
  ~IShellWindows() = default;
};
struct IServiceProvider : IUnknown {
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;

 protected:
  ~IServiceProvider() = default;
};
struct IShellView;
struct IShellBrowser : IUnknown {
  virtual HRESULT QueryActiveShellView(IShellView** view) = 0;

 protected:
  ~IShellBrowser() = default;
};
struct IShellView : IUnknown {
  virtual HRESULT GetItemObject(UINT item, REFIID iid, void** object) = 0;

 protected:
  ~IShellView() = default;
};
struct IShellFolderViewDual : IDispatch {
  virtual HRESULT get_Application(IDispatch** application) = 0;

 protected:
  ~IShellFolderViewDual() = default;
};
struct IShellDispatch2 : IDispatch {
  // Starts `file` with the parameters (VT_BSTR or empty) in the directory under the verb (empty or "open");
  // an http or https URL starts the open command of its class, as ShellExecuteW does. The machine returns the
  // start's failure as an HRESULT instead of showing it: HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION) for a URL
  // without a class.
  virtual HRESULT ShellExecute(BSTR file, VARIANT parameters, VARIANT directory, VARIANT operation,
                               VARIANT show) = 0;

 protected:
  ~IShellDispatch2() = default;
};

extern const GUID CLSID_ShellWindows;
extern const IID IID_IShellWindows;
extern const IID IID_IServiceProvider;
extern const GUID SID_STopLevelBrowser;
extern const IID IID_IShellBrowser;
extern const IID IID_IShellView;
extern const IID IID_IShellFolderViewDual;
extern const IID IID_IShellDispatch2;

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// CoInitializeEx with the apartment-threaded model.
HRESULT WINAPI CoInitialize(LPVOID reserved);

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;

// The shell's plain start as the caller's child, under the verb (empty or "open"): `file` a program of the
// machine started with the parameters, or an http or https URL, which starts the open command of the URL's
// class in the merged classes root ("<scheme>\shell\open\command", every "%1" replaced by the URL; the
// parameters are not used). Above 32 on success, else a value of 32 or less (SE_ERR_FNF, SE_ERR_PNF,
// SE_ERR_ACCESSDENIED, SE_ERR_NOASSOC for another verb or a URL whose scheme has no open command).
HINSTANCE WINAPI ShellExecuteW(HANDLE window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                               LPCWSTR directory, int show);
