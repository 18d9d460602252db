#include "framework/settings/src/property/stores/property_rpc_connector.h"

#include "framework/settings/src/property/operations/guarded_call.h"
#include "framework/settings/src/property/stores/property_store_server.h"
#include "framework/settings/src/property/stores/remote_access.h"

namespace plx::settings::rpc {

namespace {

// The checks every call makes before it reaches a store: null texts or outputs answer 87 (a text is read
// before anything else), a path that another process may not use answers 5; then `operation` runs on the
// path and its code is the answer. Framework errors become their codes.
template <class F>
std::int32_t call(const char* message, RemoteAccess access, std::int32_t store_type, const wchar_t* location,
                  const wchar_t* section, const wchar_t* key, const void* output, F&& operation) {
  return GuardedCall(message, [&]() -> std::int32_t {
    if (!location || !section || !key || !output) return 87;
    const PropertyPath path = MakePropertyPath(store_type, location, section, key);
    if (!IsRemotePathAllowed(path, access)) return 5;
    return operation(path);
  });
}

constexpr const wchar_t* k_no_key = L"";
// Stands for the output of a call that has none.
constexpr const void* k_no_output = k_no_key;

}  // namespace

std::int32_t PropertyRpcConnector::ReadInt32(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                             const wchar_t* key, std::int32_t* value) {
  return call("PropertyRpcConnector::ReadInt32 failed", RemoteAccess::Read, store_type, location, section, key, value,
              [&](const PropertyPath& path) { return server_.ReadProperty(path, *value); });
}

std::int32_t PropertyRpcConnector::ReadInt64(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                             const wchar_t* key, std::int64_t* value) {
  return call("PropertyRpcConnector::ReadInt64 failed", RemoteAccess::Read, store_type, location, section, key, value,
              [&](const PropertyPath& path) { return server_.ReadProperty(path, *value); });
}

std::int32_t PropertyRpcConnector::ReadStringToBuffer(std::int32_t store_type, const wchar_t* location,
                                                      const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                                                      std::uint32_t size) {
  return call("PropertyRpcConnector::ReadStringToBuffer failed", RemoteAccess::Read, store_type, location, section,
              key, buffer, [&](const PropertyPath& path) { return server_.ReadStringToBuffer(path, buffer, size); });
}

std::int32_t PropertyRpcConnector::ReadString(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                              const wchar_t* key, std::wstring* value) {
  return call("PropertyRpcConnector::ReadString failed", RemoteAccess::Read, store_type, location, section, key, value,
              [&](const PropertyPath& path) { return server_.ReadString(path, *value); });
}

std::int32_t PropertyRpcConnector::WriteString(std::int32_t store_type, const wchar_t* location,
                                               const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  return call("PropertyRpcConnector::WriteString failed", RemoteAccess::Write, store_type, location, section, key,
              k_no_output, [&](const PropertyPath& path) {
                if (!value) return server_.Delete(path);
                return server_.Write(path, settings_lite::Value(std::wstring(value)));
              });
}

std::int32_t PropertyRpcConnector::WriteInt32(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                              const wchar_t* key, std::int32_t value) {
  return call("PropertyRpcConnector::WriteInt32 failed", RemoteAccess::Write, store_type, location, section, key,
              k_no_output, [&](const PropertyPath& path) { return server_.Write(path, settings_lite::Value(value)); });
}

std::int32_t PropertyRpcConnector::WriteInt64(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                              const wchar_t* key, std::uint32_t low, std::uint32_t high) {
  const auto value = static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
  return call("PropertyRpcConnector::WriteInt64 failed", RemoteAccess::Write, store_type, location, section, key,
              k_no_output, [&](const PropertyPath& path) { return server_.Write(path, settings_lite::Value(value)); });
}

std::int32_t PropertyRpcConnector::Delete(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                          const wchar_t* key) {
  return call("PropertyRpcConnector::Delete failed", RemoteAccess::Write, store_type, location, section, key,
              k_no_output, [&](const PropertyPath& path) { return server_.Delete(path); });
}

std::int32_t PropertyRpcConnector::Enumerate(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                             std::vector<PropertyPath>* paths) {
  return call("PropertyRpcConnector::Enumerate failed", RemoteAccess::Read, store_type, location, section, k_no_key,
              paths, [&](const PropertyPath& path) { return server_.Enumerate(path, *paths); });
}

std::int32_t PropertyRpcConnector::ReadBlob(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                            const wchar_t* key, settings_lite::Blob* value) {
  return call("PropertyRpcConnector::ReadBlob failed", RemoteAccess::Read, store_type, location, section, key, value,
              [&](const PropertyPath& path) { return server_.ReadProperty(path, *value); });
}

std::int32_t PropertyRpcConnector::WriteBlob(std::int32_t store_type, const wchar_t* location, const wchar_t* section,
                                             const wchar_t* key, const settings_lite::Blob& value) {
  return call("PropertyRpcConnector::WriteBlob failed", RemoteAccess::Write, store_type, location, section, key,
              k_no_output, [&](const PropertyPath& path) { return server_.Write(path, settings_lite::Value(value)); });
}

}  // namespace plx::settings::rpc
