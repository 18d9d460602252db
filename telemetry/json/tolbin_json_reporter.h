// The JSON telemetry reporter: builds the envelope of one event (its id and time, the identity, the platform,
// the installation and the product) over the caller's payload and hands the document {"record": [envelope]}
// to its sender, which posts it to "/v4/receive/json/<type>" of the production collector, or of the staging
// one when the staging flag is set. A derived class supplies the identity, product and installation data.
//
// Threading: SendEvent from any thread; it does no I/O itself. The virtual operations are called on the
// caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <json/json.h>

#include "telemetry/json/collector_hosts.h"
#include "telemetry/json/json_event_id.h"
#include "telemetry/json/sender.h"

namespace plx::tolbin {

class tolbin_json_reporter {
 public:
  explicit tolbin_json_reporter(std::int32_t product_code);
  virtual ~tolbin_json_reporter();
  tolbin_json_reporter(const tolbin_json_reporter&) = delete;
  tolbin_json_reporter& operator=(const tolbin_json_reporter&) = delete;

  // False when the identity is not available.
  virtual bool GetIdentity(std::wstring& hwid, std::wstring& guid) = 0;
  // False when there is no product data; `version` is packed (-1 unknown), `language` an LCID.
  virtual bool GetProduct(int& edition, std::uint32_t& version, std::uint32_t& language) = 0;
  // The installation id ("aiid"); none by default.
  virtual std::optional<std::wstring> GetInstallationId() { return std::nullopt; }

  // Takes the payload over (left empty), builds the envelope in it and starts its send.
  void SendEvent(const JsonEventId& event, Json::Value& payload);
  void SendEvent(const JsonEventId& event);

  std::int32_t product_code() const { return product_code_; }

 protected:
  void SetStaging(bool staging) { staging_ = staging; }

 private:
  bool BuildEnvelope(const JsonEventId& event, Json::Value& envelope);

  const std::int32_t product_code_;
  std::unique_ptr<sender> sender_;
  bool staging_ = false;
};

// The first `limit` bytes of UTF-8 `text`, cut after the last whole character within them.
std::string CutUtf8(std::string text, std::size_t limit);

// An envelope's "platform" object: "os" 1, the Windows "version" as major.minor, its "build", the native
// "architecture" (1 x86, 2 x64, 3 ARM, 4 ARM64; absent for any other) and `lang`.
Json::Value PlatformObject(std::string lang);

}  // namespace plx::tolbin
