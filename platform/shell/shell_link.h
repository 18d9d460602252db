// The shell's link object (CLSID_ShellLink): IShellLinkW for the target, arguments, working folder, icon and
// comment, IPersistFile to save and load the .lnk file (shell_link_format.h), and IPropertyStore for the
// application user model id. The interfaces carry only the methods callers here use, under their Windows
// names. CoCreateInstance (com_objects.h) makes the object.
//
// Thread safety: one object is used by one thread at a time; its reference count is atomic.
#pragma once

#include "platform/com/com.h"
#include "platform/com/com_objects.h"
#include "platform/base/types.h"

struct WIN32_FIND_DATAW;

constexpr VARTYPE VT_LPWSTR = 31;
constexpr DWORD STGM_READ = 0x0;

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};

struct PROPVARIANT {
  VARTYPE vt;
  std::uint16_t reserved[3];
  union {
    wchar_t* pwszVal;
    std::uint64_t pad[2];
  };
};

extern const CLSID CLSID_ShellLink;
extern const IID IID_IShellLinkW;
extern const IID IID_IPersistFile;
extern const IID IID_IPropertyStore;
extern const PROPERTYKEY PKEY_AppUserModel_ID;

struct IShellLinkW : IUnknown {
  virtual HRESULT GetPath(wchar_t* file, int size, WIN32_FIND_DATAW* data, DWORD flags) = 0;
  virtual HRESULT GetDescription(wchar_t* name, int size) = 0;
  virtual HRESULT SetDescription(const wchar_t* name) = 0;
  virtual HRESULT GetWorkingDirectory(wchar_t* dir, int size) = 0;
  virtual HRESULT SetWorkingDirectory(const wchar_t* dir) = 0;
  virtual HRESULT GetArguments(wchar_t* args, int size) = 0;
  virtual HRESULT SetArguments(const wchar_t* args) = 0;
  virtual HRESULT GetIconLocation(wchar_t* path, int size, int* index) = 0;
  virtual HRESULT SetIconLocation(const wchar_t* path, int index) = 0;
  virtual HRESULT SetPath(const wchar_t* file) = 0;

 protected:
  ~IShellLinkW() = default;
};

struct IPersistFile : IUnknown {
  // The file's content replaces the object's; a file that is no link gives E_FAIL.
  virtual HRESULT Load(const wchar_t* file, DWORD mode) = 0;
  virtual HRESULT Save(const wchar_t* file, BOOL remember) = 0;

 protected:
  ~IPersistFile() = default;
};

struct IPropertyStore : IUnknown {
  // VT_EMPTY for a property the object does not hold; the text is allocated with CoTaskMemAlloc.
  virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
  // Only PKEY_AppUserModel_ID as VT_LPWSTR; others give E_INVALIDARG.
  virtual HRESULT SetValue(const PROPERTYKEY& key, const PROPVARIANT& value) = 0;
  virtual HRESULT Commit() = 0;

 protected:
  ~IPropertyStore() = default;
};

void WINAPI PropVariantInit(PROPVARIANT* value);
HRESULT WINAPI PropVariantClear(PROPVARIANT* value);

namespace plx::platform::detail {
HRESULT create_shell_link_object(const CLSID& clsid, const IID& iid, void** object);
}
