// The desktop shell's automation objects: the shell windows, the desktop's browser, its active view and the
// shell application object whose ShellExecute starts a program as the shell's user. The shell is a running
// process of the machine whose image is named explorer.exe; the object finds the first one (oldest first)
// in the caller's session, else in any session. A program it starts is a child of the shell process and
// runs with the shell's token in the shell's session.
//
// The interfaces carry only the methods that callers here use, under their Windows names; the objects are
// in-process and reference-counted as COM objects are. CoCreateInstance knows the shell windows alone.
//
// Thread safety: objects may be used from any thread; the calling thread must have initialised COM.
#pragma once

#include "platform/com.h"
#include "platform/known_folders.h"
#include "platform/types.h"

using REFIID = const IID&;
using REFCLSID = const GUID&;
using BSTR = wchar_t*;
using VARTYPE = unsigned short;

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IDispatch : IUnknown {
 protected:
  ~IDispatch() = default;
};

struct VARIANT {
  VARTYPE vt;
  union {
    LONG lVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
  };
};

void WINAPI VariantInit(VARIANT* v);
// Frees a BSTR or releases a dispatch object, then empties the variant.
HRESULT WINAPI VariantClear(VARIANT* v);
BSTR WINAPI SysAllocString(const wchar_t* text);
void WINAPI SysFreeString(BSTR text);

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
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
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
// Lets the given process (ASFW_ANY: any) bring a window to the front; the machine has no windows to order.
constexpr DWORD ASFW_ANY = 0xFFFFFFFF;
BOOL WINAPI AllowSetForegroundWindow(DWORD process_id);

// The shell's plain start: starts `file` (a program of the machine) with the parameters under the verb
// (empty or "open") as the caller's child. Above 32 on success, else a value of 32 or less (2: not found,
// 3: path not found, 5: access denied, 31: no association for another verb).
HINSTANCE WINAPI ShellExecuteW(HANDLE window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                               LPCWSTR directory, int show);
