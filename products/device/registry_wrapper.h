// The string operations on registry values that the permanent storage keeps its copies with, behind an object
// that tests may replace: every operation names a predefined root, a key path and a value name and uses the
// caller's default view.
//
// Thread safety: stateless; any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"

namespace plx::registry {

class IRegistryWrapper {
 public:
  virtual ~IRegistryWrapper() = default;
  // Creates the key when missing; REG_SZ with its terminating NUL. 0 or the Windows code.
  virtual LONG write_string(HKEY root, const std::wstring& path, const std::wstring& name,
                            const std::wstring& text) = 0;
  // REG_SZ or REG_EXPAND_SZ (expanded), cut at the first NUL. 0 or the Windows code.
  virtual LONG read_string(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring& text) = 0;
  virtual bool value_exists(HKEY root, const std::wstring& path, const std::wstring& name) = 0;
};

class CRegistryWrapper final : public IRegistryWrapper {
 public:
  class Factory {
   public:
    virtual ~Factory() = default;
    virtual std::shared_ptr<IRegistryWrapper> CreateRegistryWrapper() const {
      return std::make_shared<CRegistryWrapper>();
    }
  };

  LONG write_string(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text) override;
  LONG read_string(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring& text) override;
  bool value_exists(HKEY root, const std::wstring& path, const std::wstring& name) override;
};

}  // namespace plx::registry
