// The few COM objects the machine offers (Security Center's product list, WMI's Security Center namespaces
// and the firewall policy, see security_center.h, with its rules, see firewall_rules.h; the desktop shell's
// objects, see shell_objects.h; the shell link object, see shell_link.h; the Task Scheduler, see
// task_scheduler.h; the Network List Manager, see network_list.h; the file-open dialog, see
// platform/shell/file_dialog.h): the IUnknown and IDispatch contracts,
// BSTR texts, VARIANT values and CoCreateInstance. Objects are reference-counted and live in the creating process.
//
// Thread safety: an object may be used from any thread; its reference count is atomic.
#pragma once

#include <cstdint>

#include "platform/com/com.h"
#include "platform/base/types.h"

using REFIID = const IID&;
using REFCLSID = const GUID&;
using BSTR = wchar_t*;
using VARIANT_BOOL = std::int16_t;
using VARTYPE = std::uint16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_UI4 = 19,
  VT_INT = 22,
};

struct IDispatch;

struct VARIANT {
  VARTYPE vt;
  std::uint16_t reserved[3];
  union {
    LONG lVal;
    ULONG ulVal;
    int intVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
    std::uint64_t pad[2];
  };
};

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;

struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct ITypeInfo;  // the machine has no type libraries
struct EXCEPINFO;
using DISPID = LONG;
struct DISPPARAMS {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Late binding: the machine's objects are called through their interfaces only, so by default they offer
// no type information and no invocation by name (E_NOTIMPL); an object may answer more.
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  virtual HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT GetIDsOfNames(const IID&, wchar_t**, UINT, LCID, DISPID*) { return E_NOTIMPL; }
  virtual HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
  }

 protected:
  ~IDispatch() = default;
};

// An enumeration of VARIANTs (a collection's items, an accessible object's child ids). Next answers S_FALSE
// when fewer than `count` were left, Skip when it reached the end first.
struct IEnumVARIANT : IUnknown {
  virtual HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

 protected:
  ~IEnumVARIANT() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IEnumVARIANT;

// A copy of the text with its length kept before it; null for null. SysFreeString(null) does nothing.
BSTR WINAPI SysAllocString(const wchar_t* text);
void WINAPI SysFreeString(BSTR text);
UINT WINAPI SysStringLen(BSTR text);

void WINAPI VariantInit(VARIANT* value);
// Frees a BSTR or releases a dispatch object it holds and leaves VT_EMPTY.
HRESULT WINAPI VariantClear(VARIANT* value);

// CO_E_NOTINITIALIZED when the calling thread has not initialised COM; REGDB_E_CLASSNOTREG for a class the
// machine does not have; E_NOINTERFACE for an interface the object does not offer.
HRESULT WINAPI CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
