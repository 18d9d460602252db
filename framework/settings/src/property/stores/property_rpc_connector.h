// The flat connector over the module's property store server, handed to the product service's RPC layer so
// that it can serve other processes from this module's stores. Every call may use only what a request of
// another process may (a plain location, no ini:// path, registry:// for reading only): anything else is
// answered with 5 before any store is touched; the store server's access log masks secret values.
//
// Threading: any thread; no state of its own beyond the server it reaches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/settings/src/property/settings.h"

namespace plx::settings {
class PropertyStoreServer;
}

namespace plx::settings::rpc {

class PropertyRpcConnector final : public IPropertyRpcConnector {
 public:
  explicit PropertyRpcConnector(PropertyStoreServer& server) : server_(server) {}

  std::int32_t ReadInt32(std::int32_t store_type, const wchar_t* location, const wchar_t* section, const wchar_t* key,
                         std::int32_t* value) override;
  std::int32_t ReadInt64(std::int32_t store_type, const wchar_t* location, const wchar_t* section, const wchar_t* key,
                         std::int64_t* value) override;
  std::int32_t ReadStringToBuffer(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                  const wchar_t* key, wchar_t* buffer, std::uint32_t size) override;
  std::int32_t ReadString(std::int32_t store_type, const wchar_t* location, const wchar_t* section, const wchar_t* key,
                          std::wstring* value) override;
  std::int32_t WriteString(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                           const wchar_t* key, const wchar_t* value) override;
  std::int32_t WriteInt32(std::int32_t store_type, const wchar_t* location, const wchar_t* section, const wchar_t* key,
                          std::int32_t value) override;
  std::int32_t WriteInt64(std::int32_t store_type, const wchar_t* location, const wchar_t* section, const wchar_t* key,
                          std::uint32_t low, std::uint32_t high) override;
  std::int32_t Delete(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key) override;
  std::int32_t Enumerate(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                         std::vector<PropertyPath>* paths) override;
  std::int32_t ReadBlob(std::int32_t store_type, const wchar_t* location, const wchar_t* section, const wchar_t* key,
                        settings_lite::Blob* value) override;
  std::int32_t WriteBlob(std::int32_t store_type, const wchar_t* location, const wchar_t* section, const wchar_t* key,
                         const settings_lite::Blob& value) override;

 private:
  PropertyStoreServer& server_;
};

}  // namespace plx::settings::rpc
