// What the product settings plug-in hands the settings module when it loads: the record of its three
// factories, and the interface of the product service connector that the second one makes.
//
// Threading: the record is filled once by the plug-in's load function and read afterwards; a connector
// serves concurrent calls (the plug-in's own contract).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/settings/property_path.h"
#include "settings/values/value.h"

namespace plx::settings_lite {
class SettingsLite;
}

namespace plx::settings {

class IProductStorage;

// The product service's side of property access; every operation answers a status code and raises
// plx::exceptions::error on failure.
class IServerConnector {
 public:
  virtual ~IServerConnector() = default;
  virtual std::int32_t Delete(const PropertyPath& path) = 0;
  virtual std::int32_t ReadBlob(const PropertyPath& path, settings_lite::Blob& value) = 0;
  virtual std::int32_t ReadStringVector(const PropertyPath& path, settings_lite::WStringList& value) = 0;
  virtual std::int32_t Reserved(const PropertyPath& path) = 0;
  virtual std::int32_t ReadString(const PropertyPath& path, std::wstring& value) = 0;
  virtual std::int32_t ReadInt64(const PropertyPath& path, std::int64_t& value) = 0;
  virtual std::int32_t ReadInt32(const PropertyPath& path, std::int32_t& value) = 0;
  virtual std::int32_t WriteBlob(const PropertyPath& path, const settings_lite::Blob& value) = 0;
  virtual std::int32_t WriteString(const PropertyPath& path, const std::wstring& value) = 0;
  virtual std::int32_t WriteInt64(const PropertyPath& path, std::int64_t value) = 0;
  virtual std::int32_t WriteInt32(const PropertyPath& path, std::int32_t value) = 0;
  virtual std::int32_t WriteValue(const PropertyPath& path, const settings_lite::Value& value) = 0;
  virtual std::int32_t Enumerate(const PropertyPath& path, std::vector<PropertyPath>& paths) = 0;
};

// The product's built-in defaults: full property path text (compared exactly) to value.
using ProductDefaults = std::unordered_map<std::wstring, settings_lite::Value>;

// The three factories, in this order; all null until the plug-in's load function fills them. Each stores
// what it makes in its out-parameter and returns that parameter; the framework owns what they make.
struct ProductSettingsPluginFactories {
  std::shared_ptr<ProductDefaults>& (*create_defaults)(std::shared_ptr<ProductDefaults>& defaults) = nullptr;
  std::unique_ptr<IServerConnector>& (*create_server_connector)(std::unique_ptr<IServerConnector>& connector) = nullptr;
  std::unique_ptr<IProductStorage>& (*create_product_storage)(std::unique_ptr<IProductStorage>& storage,
                                                              settings_lite::SettingsLite* lite) = nullptr;
};

}  // namespace plx::settings
