// The choice between the product service and the module's own stores: with RPC marshaling into the service
// switched on, each operation is first offered to the service connector that the product settings plug-in
// makes (once per module); without one, or when it raises a framework error, the local store answers.
//
// Threading: any thread; the connector is created under a lock, at most once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/settings/property_path.h"
#include "settings/config/product_plugin_record.h"
#include "settings/values/value.h"

namespace plx::settings {

class PropertyStoreServer;
class ProductPluginHolder;

class ServiceMarshaler {
 public:
  ServiceMarshaler(PropertyStoreServer& store, const ProductPluginHolder& plugin) : store_(store), plugin_(plugin) {}

  void SetEnabled(bool enabled) { enabled_.store(enabled); }
  bool EnsureConnector();

  std::int32_t Read(const PropertyPath& path, std::int32_t& value);
  std::int32_t Read(const PropertyPath& path, std::int64_t& value);
  std::int32_t Read(const PropertyPath& path, std::wstring& value);
  std::int32_t Read(const PropertyPath& path, settings_lite::WStringList& value);
  std::int32_t Read(const PropertyPath& path, settings_lite::Blob& value);
  // A write of the value's own kind (bool, int32, int64, wide string, blob), or of the whole value.
  std::int32_t Write(const PropertyPath& path, const settings_lite::Value& value, bool whole_value);
  std::int32_t Delete(const PropertyPath& path);
  std::int32_t Enumerate(const PropertyPath& path, std::vector<PropertyPath>& paths);

 private:
  template <class Remote, class Local>
  std::int32_t marshal(Remote remote, Local local);

  PropertyStoreServer& store_;
  const ProductPluginHolder& plugin_;
  std::atomic<bool> loaded_{false};
  std::atomic<bool> enabled_{false};
  std::mutex lock_;
  std::unique_ptr<IServerConnector> connector_;
};

}  // namespace plx::settings
