// The Kyrn file cache: the parsed form of each branding, policy and instance file, kept in memory and read
// again only when the file's last write time changed. JSON files come plain, JWS-signed or encrypted with the
// local encryption; INI files may have to carry the product's embedded signature block.
//
// Threading: any thread, concurrently. The registry's recursive mutex covers only the look-up and the store;
// reading, verifying, decrypting and parsing run outside it, so two threads may read one changed file at once
// and the later store wins.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/json.h>

#include "base/ini/ini_file.h"
#include "remote/kyrn/jv_holder.h"
#include "remote/kyrn/registry/object_base.h"

namespace plx::kyrn {

// Any value other than 1 and 2 reads as Plain.
enum class FileContentKind : std::int32_t { Plain = 0, SignedJws = 1, Encrypted = 2 };

class IFileCacheManager {
 public:
  // A copy of the file's JSON value.
  virtual json_utils::JvHolder GetJson(const std::wstring& path, FileContentKind kind) = 0;
  // The file's INI document, shared with the cache and earlier callers.
  virtual std::shared_ptr<ini::ini_file> GetIni(const std::wstring& path, bool signature_required) = 0;
  virtual void Clear() = 0;

 protected:
  ~IFileCacheManager() = default;
};

struct FileCacheEntry {
  std::shared_ptr<ini::ini_file> ini;
  bool ini_verified = false;  // `ini` was read with its signature checked
  Json::Value json;
  FileContentKind json_kind = FileContentKind::Plain;  // how `json` was read
  std::uint64_t time = 0;  // the file's last write time when read; 0: never read
};

class FileCacheManagerImpl final : public ObjectBase<IFileCacheManager> {
 public:
  explicit FileCacheManagerImpl(IObjectInstances& instances);

  json_utils::JvHolder GetJson(const std::wstring& path, FileContentKind kind) override;
  std::shared_ptr<ini::ini_file> GetIni(const std::wstring& path, bool signature_required) override;
  void Clear() override;

 private:
  FileCacheEntry FindEntry(const std::wstring& path);
  void Store(const std::wstring& path, FileCacheEntry entry);
  Json::Value ReadJson(const std::wstring& path, FileContentKind kind);

  std::map<std::wstring, FileCacheEntry> cache_;
};

}  // namespace plx::kyrn
