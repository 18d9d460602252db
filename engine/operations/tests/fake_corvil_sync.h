// Test double of the remote-configuration sync module: records the syncer it is asked to make, and on
// UpdateNow runs the callback, then writes the files a test scripted (the fetched config.def into the
// output path, config.ini beside it, the side files) and answers the scripted result.
//
// Threading: one test thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "framework/mi/implementations.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "remote/corvil_sync_module.h"

namespace plx::mervik::testing {

class FakeConfiguration final : public corvilsync::IConfiguration {
 public:
  explicit FakeConfiguration(std::wstring name) : name_(std::move(name)) {}
  std::wstring GetString(const std::wstring& key, const std::wstring& default_value) const override {
    return key == L"ConfigName" ? name_ : default_value;
  }

 private:
  std::wstring name_;
};

class FakeCorvilSync final : public mi::Module<corvilsync::ICorvilSyncModule> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::mervik::testing::FakeCorvilSync"; }

  void InitSyncerWithServiceData(const std::wstring& url, const std::wstring& output, std::int32_t,
                                 corvilsync::ServiceDataCallback callback, const http::ProxySettings* proxy,
                                 void* context, std::int32_t, std::int32_t, std::int32_t) override {
    Init(url, output, proxy, context);
    service_callback = callback;
  }
  void InitSyncerWithClientParameters(const std::wstring& url, const std::wstring& output, std::int32_t,
                                      corvilsync::ClientParametersCallback callback,
                                      const http::ProxySettings* proxy, void* context, std::int32_t, std::int32_t,
                                      std::int32_t) override {
    Init(url, output, proxy, context);
    parameters_callback = callback;
  }
  bool UpdateNow(bool force, std::int32_t second) override {
    ++updates;
    forced = force && second == 0;
    if (service_callback) callback_result = service_callback(context, service_text);
    if (parameters_callback) {
      parameters = com::dorad::ipm::ClientParameters();
      callback_result = parameters_callback(context, *parameters);
    }
    if (succeed) {
      if (fetched_definitions) Write(output, *fetched_definitions);
      if (fetched_local) Write(output.substr(0, output.size() - 4) + L".ini", *fetched_local);
      for (const wchar_t* suffix : {L".gp", L".ep", L".cp", L".resp"}) Write(output + suffix, "side");
    }
    return succeed;
  }
  std::shared_ptr<const corvilsync::IConfiguration> GetConfiguration() override {
    return std::make_shared<FakeConfiguration>(config_name);
  }

  // Script.
  bool succeed = true;
  std::optional<std::string> fetched_definitions;
  std::optional<std::string> fetched_local;
  std::wstring config_name;
  // Record.
  int inits = 0;
  int updates = 0;
  bool forced = false;
  std::wstring url;
  std::wstring output;
  const http::ProxySettings* proxy = nullptr;
  void* context = nullptr;
  corvilsync::ServiceDataCallback service_callback = nullptr;
  corvilsync::ClientParametersCallback parameters_callback = nullptr;
  std::optional<std::uint32_t> callback_result;
  std::string service_text;
  std::optional<com::dorad::ipm::ClientParameters> parameters;

 private:
  void Init(const std::wstring& new_url, const std::wstring& new_output, const http::ProxySettings* new_proxy,
            void* new_context) {
    ++inits;
    url = new_url, output = new_output, proxy = new_proxy, context = new_context;
    service_callback = nullptr;
    parameters_callback = nullptr;
  }
  static void Write(const std::wstring& path, const std::string& text) {
    files::set_file_content(path, text.data(), text.size(), files::content_create_always);
  }
};

}  // namespace plx::mervik::testing
