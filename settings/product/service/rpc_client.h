// The product's service connector: the settings framework's `IServerConnector` carried to the settings store
// of the product's service. Integers, texts and deletes are calls of `PxsmSettingsRpc` on the process-wide
// binding and context handle (service_binding.h); blobs and listings are the three bus requests
// (service_requests.h).
//
// The first operation outside the service's own process connects the client once and for good: it takes one
// reference on the shared binding whatever becomes of the binding; destroying a connected client gives it
// back (unless the library has shut down). Inside the service's process (its main program exports
// "IsRunningInsideDoradService"), or when the main program cannot be known, every operation throws
// exceptions::error 1341 and nothing is bound.
//
// Every operation throws exceptions::error with the call's or the request's code when it is not 0, and
// otherwise answers the service's status (procedures) or 0 (requests). A delete with an empty key sends an
// empty key: the service deletes the section.
//
// Threading: any thread, several operations at once; the client mutex serialises the first connection with
// the destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "settings/config/product_plugin_record.h"

namespace plx::projects::settings_av::rpc {

class RpcClient final : public settings::IServerConnector {
 public:
  RpcClient() = default;
  ~RpcClient() override;
  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  // Whether operations may go to the service.
  bool EnsureConnected();

  std::int32_t DeleteProperty(const settings::PropertyPath& path) override;
  std::int32_t GetPropertyBlob(const settings::PropertyPath& path, settings_lite::Blob& value) override;
  std::int32_t GetPropertyStringVector(const settings::PropertyPath& path, settings_lite::WStringList& value) override;
  std::int32_t GetPropertyStringToBuffer(const settings::PropertyPath& path, wchar_t* buffer,
                                         const std::int32_t* count) override;
  std::int32_t GetPropertyString(const settings::PropertyPath& path, std::wstring& value) override;
  std::int32_t GetPropertyInt64(const settings::PropertyPath& path, std::int64_t& value) override;
  std::int32_t GetPropertyInt32(const settings::PropertyPath& path, std::int32_t& value) override;
  std::int32_t SetPropertyBlob(const settings::PropertyPath& path, const settings_lite::Blob& value) override;
  std::int32_t SetPropertyString(const settings::PropertyPath& path, const std::wstring& value) override;
  std::int32_t SetPropertyInt64(const settings::PropertyPath& path, std::int64_t value) override;
  std::int32_t SetPropertyInt32(const settings::PropertyPath& path, std::int32_t value) override;
  std::int32_t SetPropertyVariant(const settings::PropertyPath& path, const settings_lite::Value& value) override;
  std::int32_t EnumerateProperties(const settings::PropertyPath& path,
                                   std::vector<settings::PropertyPath>& paths) override;

 private:
  struct place;
  void RequireConnected();
  // The common frame: 1341 unless connected, then the call, then a throw of a nonzero call result.
  template <class Call>
  std::int32_t Procedure(const settings::PropertyPath& path, Call&& call);
  template <class Send>
  std::int32_t Request(const settings::PropertyPath& path, Send&& send);

  std::atomic<bool> connected_{false};
  std::atomic<bool> binding_held_{false};
  std::mutex lock_;
};

// The plug-in's server-connector factory: a new client with both flags clear.
std::unique_ptr<settings::IServerConnector>& CreateRpcClient(std::unique_ptr<settings::IServerConnector>& connector);

}  // namespace plx::projects::settings_av::rpc
