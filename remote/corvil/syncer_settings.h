// The syncer's schedule and status values: the section "Corvil" of the INI file beside the configuration file
// that the syncer keeps (C:\setup\config.def → C:\setup\config.ini), read and written through the settings
// framework's INI store. Reads give the caller's default when a value is missing, unreadable or the store
// fails; writes give the store's result code.
//
// Threading: any thread once SetConfigFile has run; the store serialises access to the file. SetConfigFile
// runs on the owner's thread before any value is read.
#pragma once

#include <cstdint>
#include <string>

namespace plx::corvilsync {

// No virtual destructor: the object is a member of the syncer and never deleted through the interface.
class ICorvilSyncerSettings {
 public:
  virtual std::wstring GetString(const std::wstring& key, const std::wstring& default_value) = 0;
  virtual std::int64_t GetInt64(const std::wstring& key, std::int64_t default_value) = 0;
  virtual std::int32_t GetInt32(const std::wstring& key, std::int32_t default_value) = 0;
  virtual std::int32_t SetString(const std::wstring& key, const std::wstring& value) = 0;
  virtual std::int32_t SetInt64(const std::wstring& key, std::int64_t value) = 0;

 protected:
  ~ICorvilSyncerSettings() = default;
};

class CorvilSyncerSettings final : public ICorvilSyncerSettings {
 public:
  // The INI path of `config_file`: its folder, its name without the last extension, ".ini". A file left at
  // the older location (`config_file` + ".ini") is moved over it first; a failed move changes nothing.
  void SetConfigFile(const std::wstring& config_file);
  const std::wstring& IniPath() const { return ini_; }

  std::wstring GetString(const std::wstring& key, const std::wstring& default_value) override;
  std::int64_t GetInt64(const std::wstring& key, std::int64_t default_value) override;
  std::int32_t GetInt32(const std::wstring& key, std::int32_t default_value) override;
  std::int32_t SetString(const std::wstring& key, const std::wstring& value) override;
  std::int32_t SetInt64(const std::wstring& key, std::int64_t value) override;

 private:
  std::wstring ini_;
};

// The INI path SetConfigFile takes for `config_file`.
std::wstring SyncerIniPath(const std::wstring& config_file);

}  // namespace plx::corvilsync
