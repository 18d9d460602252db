// Test double of the remote-configuration sync module: records the main syncer it is asked to make, and on
// UpdateNow runs the callback, then writes the files a test scripted (the fetched config.def into the
// output path, config.ini beside it, the side files) and answers the scripted result.
//
// Threading: one test thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "framework/mi/implementations.h"
#include "plx/framework/gpb/ipm/ipm.pb.h"
#include "remote/corvil/sync/corvil_sync_module.h"

namespace plx::mervik::testing {

// A store answering "ConfigName" only.
class FakeSettings final : public corvilsync::ICorvilSyncerSettings {
 public:
  // For "ConfigName" the stored name is returned even when it is empty; the caller's default is
  // used for other keys only.
  std::wstring GetString(const std::wstring& key, const std::wstring& default_value) override {
    return key == L"ConfigName" ? name : default_value;
  }
  std::int64_t GetInt64(const std::wstring&, std::int64_t default_value) override { return default_value; }
  std::int32_t GetInt32(const std::wstring&, std::int32_t default_value) override { return default_value; }
  std::int32_t SetString(const std::wstring&, const std::wstring&) override { return 0; }
  std::int32_t SetInt64(const std::wstring&, std::int64_t) override { return 0; }
  std::wstring name;
};

// Call InitMainSyncer first, then UpdateNow: the first stores the path, context and callback that
// the second uses. At most one of the two callbacks is set at a time, because Init clears both
// before the overload stores its own. The update-done callback is dropped, so a test cannot wait
// for it.
class FakeCorvilSync final : public mi::Module<corvilsync::ICorvilSyncModule> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::mervik::testing::FakeCorvilSync"; }

  // The callback is stored after Init, which would otherwise wipe it.
  void InitMainSyncer(const std::wstring& new_url, const std::wstring& new_output, corvilsync::UpdateDoneCallback,
                      corvilsync::UrlParamsCallback callback, const http::ProxySettings* new_proxy, void* new_context,
                      std::shared_ptr<log::ILogger>, std::int32_t) override {
    Init(new_url, new_output, new_proxy, new_context);
    service_callback = callback;
  }
  void InitMainSyncer(const std::wstring& new_url, const std::wstring& new_output, corvilsync::UpdateDoneCallback,
                      corvilsync::GpbCallback callback, const http::ProxySettings* new_proxy, void* new_context,
                      std::shared_ptr<log::ILogger>, std::int32_t) override {
    Init(new_url, new_output, new_proxy, new_context);
    parameters_callback = callback;
  }
  // Only counted: the url, output and callbacks of an earlier InitMainSyncer stay as they were.
  void InitMainSyncerForMervik(const std::wstring&, const std::wstring&, corvilsync::UpdateDoneCallback, void*,
                               std::shared_ptr<log::ILogger>) override {
    ++inits;
  }
  // Only the main syncer is played here; a caller asking for a separate one gets null.
  std::shared_ptr<corvilsync::ICorvilSyncer> CreateSyncer(const std::wstring&, const std::wstring&,
                                                          corvilsync::UpdateDoneCallback, corvilsync::UrlParamsCallback,
                                                          const http::ProxySettings*, void*,
                                                          std::shared_ptr<log::ILogger>, std::int32_t) override {
    return nullptr;
  }
  std::shared_ptr<corvilsync::ICorvilSyncer> CreateSyncer(const std::wstring&, const std::wstring&,
                                                          corvilsync::UpdateDoneCallback, corvilsync::GpbCallback,
                                                          const http::ProxySettings*, void*,
                                                          std::shared_ptr<log::ILogger>, std::int32_t) override {
    return nullptr;
  }
  void StartSyncer() override {}
  void StopSyncer() override {}
  bool ShouldUpdateConfig() override { return false; }
  // `succeed` is read at the time of the call, so changing it after an update changes this answer
  // too.
  bool IsUpdatedSinceInit() override { return updates > 0 && succeed; }
  std::int32_t GetConfigVersion() override { return 0; }
  std::wstring GetAbTests() override { return {}; }
  // The order is fixed: the test's own hook, then the callback, then the files. The callback
  // therefore runs while the old files are still in place, and it runs even when the scripted
  // result is a failure, in which case no file is written.
  bool UpdateNow(bool from_mervik, bool async_only) override {
    ++updates;
    // Set only for a call with from_mervik true and async_only false, and overwritten by each
    // update.
    forced = from_mervik && !async_only;
    if (during_update) during_update();
    if (service_callback) callback_result = static_cast<std::uint32_t>(service_callback(context, service_text));
    if (parameters_callback) {
      // A new message for each update, so nothing the callback filled in earlier carries over.
      parameters = com::dorad::ipm::ClientParameters();
      callback_result = static_cast<std::uint32_t>(parameters_callback(context, *parameters));
    }
    if (succeed) {
      // An unset optional leaves the file on disk alone, while a set but empty string is still
      // written.
      if (fetched_definitions) Write(output, *fetched_definitions);
      // Cuts the last four characters and adds the new extension: "config.def" becomes
      // "config.ini". The output path must therefore end in a dot and three letters.
      if (fetched_local) Write(output.substr(0, output.size() - 4) + L".ini", *fetched_local);
      // These suffixes go after the full name, as in "config.def.gp", unlike the .ini above.
      for (const wchar_t* suffix : {L".gp", L".ep", L".cp", L".resp"}) Write(output + suffix, "side");
    }
    return succeed;
  }
  corvilsync::ICorvilSyncerSettings* GetSettings() override {
    // Copied on each call, so a test may set config_name at any time before the settings are asked
    // for. The returned pointer belongs to this object and lives as long as it does.
    settings_.name = config_name;
    return &settings_;
  }

  // Script.
  bool succeed = true;
  std::function<void()> during_update;  // runs inside UpdateNow, as the syncer's own reads do
  std::optional<std::string> fetched_definitions;
  std::optional<std::string> fetched_local;
  std::wstring config_name;
  // Record.
  int inits = 0;
  int updates = 0;
  bool forced = false;
  std::wstring url;
  std::wstring output;
  // Kept as the bare pointer passed in; the caller owns the settings, and they must still exist
  // when a test looks into them.
  const http::ProxySettings* proxy = nullptr;
  void* context = nullptr;
  corvilsync::UrlParamsCallback service_callback = nullptr;
  corvilsync::GpbCallback parameters_callback = nullptr;
  // Empty until a callback has run, which tells "not called" apart from a callback that returned
  // 0.
  std::optional<std::uint32_t> callback_result;
  std::string service_text;
  std::optional<com::dorad::ipm::ClientParameters> parameters;

 private:
  FakeSettings settings_;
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
