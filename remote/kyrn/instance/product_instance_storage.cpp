#include "remote/kyrn/instance/product_instance_storage.h"

#include <mutex>

#include "base/files/paths/path_names.h"
#include "platform/windows.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/paths/paths.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

namespace {

// Frees an encrypted block.
struct LocalBlock {
  framework::local_encryption::LocalBlob blob;
  ~LocalBlock() {
    if (blob.data) LocalFree(blob.data);
  }
};

}  // namespace

ProductInstanceStorage::ProductInstanceStorage(IObjectInstances& instances, ProductInstanceType kind)
    : ObjectBase(instances, "kyrn_pis", "5E81C2AB"), cache_(8), kind_(kind) {
  cache_.max_load_factor(1.0f);
}

std::wstring ProductInstanceStorage::FilePath(const std::wstring& id) {
  IPaths& paths = Instances().GetPaths();
  return kind_ == ProductInstanceType::Installer
             ? files::CombinePath(paths.GetInstallBrandingDataFolder(id), L"brandcfg.js")
             : files::CombinePath(paths.GetProductBrandingDataFolder(id), L"brandcfg.stg");
}

std::shared_ptr<IProductInstanceDataInternal> ProductInstanceStorage::Empty(const std::wstring& id) {
  return std::make_shared<ProductInstanceDataImpl>(Instances(), Json::Value(), kind_, id);
}

std::shared_ptr<IProductInstanceDataInternal> ProductInstanceStorage::Get(const std::wstring& id) {
  const int kind = static_cast<int>(kind_);
  try {
    const std::wstring path = FilePath(id);
    auto files = Instances().GetFilesWrapper();
    if (!files->file_exists(path)) {
      Log(log::debug, __LINE__, "file doesnt exist path: {} produtId: {}, type: {}", path, id, kind);
      return Empty(id);
    }
    const std::uint64_t time = files->get_file_write_time(path);
    {
      const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
      const auto found = cache_.find(id);
      if (found != cache_.end() && found->second.time == time) {
        Log(log::debug, __LINE__, "File not modified returning cached data path: {}, productId: {}, type: {}", path,
            id, kind);
        return found->second.data;
      }
    }
    Log(log::debug, __LINE__, "file modified update cache and return cached data productId: {}, path: {}, type: {}", id,
        path, kind);
    IFileCacheManager& cache = Instances().GetFileCacheManager();
    Json::Value document;
    if (kind_ == ProductInstanceType::Installer) {
      document["pi_data"] = cache.GetJson(path, FileContentKind::SignedJws).Get();
    } else {
      document = cache.GetJson(path, FileContentKind::Encrypted).Get();
    }
    auto data = std::make_shared<ProductInstanceDataImpl>(Instances(), std::move(document), kind_, id);
    const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
    cache_[id] = Entry{time, data};
    return data;
  } catch (const std::exception& e) {
    LogException(log::error, __LINE__, e, "Failed to read product instance storage");
    return Empty(id);
  }
}

std::shared_ptr<IProductInstanceDataInternal> ProductInstanceStorage::GetThis() {
  return Get(Instances().GetBrandingLib().GetProductId());
}

void ProductInstanceStorage::Save(const Json::Value& document, const std::wstring& id) {
  if (kind_ == ProductInstanceType::Installer) return;
  const int kind = static_cast<int>(kind_);
  const std::wstring path = FilePath(id);
  auto files = Instances().GetFilesWrapper();
  if (document.isNull()) {
    Log(log::info, __LINE__, "file delete path: {} productId: {}, type: {}", path, id, kind);
    {
      const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
      cache_.erase(id);
    }
    const DWORD code = files->delete_file(path, 1);
    if (code != 0 && code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      throw plx::exceptions::error(plx::exceptions::error_formatted, static_cast<int>(code),
                                   L"Failed to delete product instance storage '{}'", path);
    }
    return;
  }
  Log(log::info, __LINE__, "update file content path: {} productId: {}, type: {}", path, id, kind);
  const std::string text = lumic::ToJsonText(document, false);
  const LocalBlock encrypted{Instances().GetLocalEncryption().Encrypt(text.data(), text.size())};
  const DWORD code = files->set_file_content_with_lock(path, encrypted.blob.data, encrypted.blob.size, true);
  if (code != 0) {
    throw plx::exceptions::error(plx::exceptions::error_formatted, static_cast<int>(code),
                                 L"Failed to write product instance storage '{}'", path);
  }
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  cache_.erase(id);
}

void ProductInstanceStorage::SaveThis(const Json::Value& document) {
  Save(document, Instances().GetBrandingLib().GetProductId());
}

}  // namespace plx::kyrn
