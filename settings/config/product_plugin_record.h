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
  virtual std::int32_t DeleteProperty(const PropertyPath& path) = 0;
  virtual std::int32_t GetPropertyBlob(const PropertyPath& path, settings_lite::Blob& value) = 0;
  virtual std::int32_t GetPropertyStringVector(const PropertyPath& path, settings_lite::WStringList& value) = 0;
  // `buffer` holds `*count` characters and the NUL; `*count` is read, not written.
  virtual std::int32_t GetPropertyStringToBuffer(const PropertyPath& path, wchar_t* buffer, const std::int32_t* count) = 0;
  virtual std::int32_t GetPropertyString(const PropertyPath& path, std::wstring& value) = 0;
  virtual std::int32_t GetPropertyInt64(const PropertyPath& path, std::int64_t& value) = 0;
  virtual std::int32_t GetPropertyInt32(const PropertyPath& path, std::int32_t& value) = 0;
  virtual std::int32_t SetPropertyBlob(const PropertyPath& path, const settings_lite::Blob& value) = 0;
  virtual std::int32_t SetPropertyString(const PropertyPath& path, const std::wstring& value) = 0;
  virtual std::int32_t SetPropertyInt64(const PropertyPath& path, std::int64_t value) = 0;
  virtual std::int32_t SetPropertyInt32(const PropertyPath& path, std::int32_t value) = 0;
  virtual std::int32_t SetPropertyVariant(const PropertyPath& path, const settings_lite::Value& value) = 0;
  virtual std::int32_t EnumerateProperties(const PropertyPath& path, std::vector<PropertyPath>& paths) = 0;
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
