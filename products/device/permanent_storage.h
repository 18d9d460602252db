// Small text values that all of the maker's products on a machine share and that outlive installs: each is
// kept in three copies, a value of HKLM\SOFTWARE\1D0EC6DE-4A80-4CC3-A335-E6E41C951198, a value of
// HKCR\C06AEB9D-8774-46E7-8160-8321BCD14D9F and a file (the value's UTF-16LE characters, no byte-order mark)
// in a folder of the Windows folder that only the system and administrators may write:
// <Windows>\System32\config\systemprofile\AppData\Local\1D0EC6DE-4A80-4CC3-A335-E6E41C951198. The file and the
// folders on its way are used only when none of them is a link, so that a link planted there cannot send the
// copy elsewhere.
//
// Reading takes the value that two copies agree on and rewrites the third; when no two agree the first copy
// that can be read wins (machine key, classes key, file). Missing copies are written back.
//
// Thread safety: no locks; concurrent stores of one key may leave the copies differing until the next read.
#pragma once

#include <memory>
#include <string>

#include "base/files_wrapper/files_wrapper.h"
#include "base/log/logger.h"
#include "products/device/registry_wrapper.h"

namespace plx {

// The three names of a stored item: the machine key's value, the classes key's value and the file.
struct permanent_storage_key {
  const wchar_t* machine_value;
  const wchar_t* classes_value;
  const wchar_t* file_name;
};

class permanent_storage_intf {
 public:
  virtual ~permanent_storage_intf() = default;
  // Writes the three copies; throws exceptions::error (the last failure) only when neither registry copy was
  // written.
  virtual void Store(const permanent_storage_key& key, const std::wstring& value) = 0;
  // The value, or `fallback` when no copy can be read (an empty or odd-sized file counts as none).
  virtual std::wstring Load(const permanent_storage_key& key, const std::wstring& fallback) = 0;
};

class permanent_storage : public permanent_storage_intf,
                          protected files::CFilesWrapper::Factory,
                          protected registry::CRegistryWrapper::Factory {
 public:
  class factory {
   public:
    virtual ~factory() = default;
    virtual std::unique_ptr<permanent_storage_intf> Create(std::shared_ptr<log::ILogger> logger) const;
  };

  explicit permanent_storage(std::shared_ptr<log::ILogger> logger);
  // Makes the components through the factories this object derives from (a derived object may replace them).
  void CreateComponents();
  void Store(const permanent_storage_key& key, const std::wstring& value) override;
  std::wstring Load(const permanent_storage_key& key, const std::wstring& fallback) override;

 protected:
  // Both factories this object derives from name their operation Create: a derived object replaces the
  // registry object here.
  virtual std::shared_ptr<registry::IRegistryWrapper> CreateRegistryWrapper() const {
    return registry::CRegistryWrapper::Factory::Create();
  }

 public:

  static constexpr const wchar_t* kMachineKey = L"SOFTWARE\\1D0EC6DE-4A80-4CC3-A335-E6E41C951198";
  static constexpr const wchar_t* kClassesKey = L"C06AEB9D-8774-46E7-8160-8321BCD14D9F";
  // The folder of the file copies.
  static std::wstring file_folder();

 private:
  std::wstring file_path(const permanent_storage_key& key) const;
  void write_file(const permanent_storage_key& key, const std::wstring& value);

  std::shared_ptr<log::ILogger> logger_;
  std::shared_ptr<registry::IRegistryWrapper> registry_;
  std::shared_ptr<files::IFilesWrapper> files_;
};

}  // namespace plx
