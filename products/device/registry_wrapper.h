// The registry behind a replaceable object: each operation forwards to one registry function of the system
// layer and turns its true/false answer into the Windows code it left (0 on success), so that code storing
// values in the registry (the device identity's permanent storage) can be given another implementation.
// Every operation names a root (a predefined root or an open key), a key path and, where it reads or writes a
// value, its name, and passes the caller's view flag (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY) through.
//
// Thread safety: stateless; any thread (the codes come from the calling thread's last error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace plx::registry {

class IRegistryWrapper {
 public:
  virtual ~IRegistryWrapper() = default;
  virtual LONG SetDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value,
                        REGSAM view) = 0;
  virtual LONG SetQword(HKEY root, const std::wstring& key, const std::wstring& name, std::uint64_t value,
                        REGSAM view) = 0;
  virtual LONG SetRaw(HKEY root, const std::wstring& key, const std::wstring& name, const void* data, DWORD size,
                      DWORD type, REGSAM view) = 0;
  // `type` REG_SZ or REG_EXPAND_SZ; the text up to its first NUL and one terminator.
  virtual LONG SetString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
                         DWORD type, REGSAM view) = 0;
  virtual LONG DeleteKeyTree(HKEY root, const std::wstring& key, REGSAM view) = 0;
  virtual LONG EnumSubkeys(HKEY root, const std::wstring& key, std::vector<std::wstring>& names, REGSAM view) = 0;
  virtual LONG QueryRaw(HKEY root, const std::wstring& key, const std::wstring& name, std::vector<BYTE>& bytes,
                        DWORD& type, REGSAM view) = 0;
  // Another type than REG_MULTI_SZ gives ERROR_INVALID_DATA.
  virtual LONG GetMultiString(HKEY root, const std::wstring& key, const std::wstring& name,
                              std::vector<std::wstring>& texts, REGSAM view) = 0;
  virtual LONG GetQword(HKEY root, const std::wstring& key, const std::wstring& name, std::uint64_t& value,
                        REGSAM view) = 0;
  virtual LONG GetDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value,
                        REGSAM view) = 0;
  // REG_SZ or REG_EXPAND_SZ (expanded), cut at the first NUL.
  virtual LONG GetString(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& text,
                         REGSAM view) = 0;
  virtual LONG EnumValues(HKEY root, const std::wstring& key, std::vector<std::pair<std::wstring, DWORD>>& values,
                          REGSAM view) = 0;
  virtual LONG DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) = 0;
  // The registry function's answer as it is: false for a missing value (last error 0) as for a failure.
  virtual bool ValueExists(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) = 0;
  // Arms RegNotifyChangeKeyValue on the open key `root`; raises the registry error when it cannot.
  virtual void NotifyChange(HKEY root, bool watch_subtree, DWORD filter, HANDLE event) = 0;
  // Whether the key opens for query; access bits other than the two view flags are dropped.
  virtual bool KeyExists(HKEY root, const wchar_t* key, std::size_t length, REGSAM access) = 0;
  virtual LONG CreateKey(HKEY root, const std::wstring& key, DWORD ignored, REGSAM view) = 0;
  // RegOpenKeyExW with `access | view`.
  virtual LONG OpenKey(HKEY root, const std::wstring& subkey, DWORD ignored, REGSAM access, REGSAM view,
                       HKEY& opened) = 0;
  virtual LONG CloseKey(HKEY key) = 0;
};

class CRegistryWrapper : public IRegistryWrapper {
 public:
  class Factory {
   public:
    virtual ~Factory() = default;
    virtual std::shared_ptr<IRegistryWrapper> Create() const { return std::make_shared<CRegistryWrapper>(); }
  };

  LONG SetDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value, REGSAM view) override;
  LONG SetQword(HKEY root, const std::wstring& key, const std::wstring& name, std::uint64_t value,
                REGSAM view) override;
  LONG SetRaw(HKEY root, const std::wstring& key, const std::wstring& name, const void* data, DWORD size, DWORD type,
              REGSAM view) override;
  LONG SetString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text, DWORD type,
                 REGSAM view) override;
  LONG DeleteKeyTree(HKEY root, const std::wstring& key, REGSAM view) override;
  LONG EnumSubkeys(HKEY root, const std::wstring& key, std::vector<std::wstring>& names, REGSAM view) override;
  LONG QueryRaw(HKEY root, const std::wstring& key, const std::wstring& name, std::vector<BYTE>& bytes, DWORD& type,
                REGSAM view) override;
  LONG GetMultiString(HKEY root, const std::wstring& key, const std::wstring& name, std::vector<std::wstring>& texts,
                      REGSAM view) override;
  LONG GetQword(HKEY root, const std::wstring& key, const std::wstring& name, std::uint64_t& value,
                REGSAM view) override;
  LONG GetDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value, REGSAM view) override;
  LONG GetString(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& text,
                 REGSAM view) override;
  LONG EnumValues(HKEY root, const std::wstring& key, std::vector<std::pair<std::wstring, DWORD>>& values,
                  REGSAM view) override;
  LONG DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) override;
  bool ValueExists(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) override;
  void NotifyChange(HKEY root, bool watch_subtree, DWORD filter, HANDLE event) override;
  bool KeyExists(HKEY root, const wchar_t* key, std::size_t length, REGSAM access) override;
  LONG CreateKey(HKEY root, const std::wstring& key, DWORD ignored, REGSAM view) override;
  LONG OpenKey(HKEY root, const std::wstring& subkey, DWORD ignored, REGSAM access, REGSAM view,
               HKEY& opened) override;
  LONG CloseKey(HKEY key) override;
};

}  // namespace plx::registry
