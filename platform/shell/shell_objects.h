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
  // Starts `file` with the parameters (VT_BSTR or empty) in the directory under the verb (empty or "open").
  // The machine returns the start's failure as an HRESULT instead of showing it.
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

// The shell's plain start: starts `file` (a program of the machine) with the parameters under the verb
// (empty or "open") as the caller's child. Above 32 on success, else a value of 32 or less (2: not found,
// 3: path not found, 5: access denied, 31: no association for another verb).
HINSTANCE WINAPI ShellExecuteW(HANDLE window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                               LPCWSTR directory, int show);
