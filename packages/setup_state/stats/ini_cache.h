// One parsed copy of a frequently read INI file of the installed product, reloaded only when the file got a
// later write time. A file that disappears keeps the cached copy until it is back; while the installed
// product's state cannot be loaded there is no path, nothing is cached and every call answers a fresh empty
// document.
//
// Threading: GetIniFile holds the cache's own lock while it checks and reloads; the document it returns is
// shared and must be treated as read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/ini/ini_file.h"

namespace plx::mervik {

class IniCache {
 public:
  virtual ~IniCache() = default;
  // The path of the file to cache; empty when it cannot be determined now.
  virtual std::wstring ComputePath() const = 0;

  std::shared_ptr<const ini::ini_file> GetIniFile();

 private:
  std::shared_ptr<const ini::ini_file> document_;
  std::wstring path_;
  std::uint64_t write_time_ = 0;
  std::mutex lock_;
};

// Stats.ini of the setup folder.
class StatsIniCache : public IniCache {
 public:
  std::wstring ComputePath() const override;
};

// servers.def of the setup folder.
class ServersDefCache : public IniCache {
 public:
  std::wstring ComputePath() const override;
};

// defs\plxdefs.ini of the program folder.
class PlxDefsIniCache : public IniCache {
 public:
  std::wstring ComputePath() const override;
};

}  // namespace plx::mervik

// The engine's one Stats.ini cache, made on first use.
class StatsIniCache : public plx::mervik::StatsIniCache {
 public:
  static StatsIniCache& Instance();
};
