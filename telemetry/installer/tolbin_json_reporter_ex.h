// The installer's JSON telemetry reporter: the base reporter (telemetry/json/tolbin_json_reporter.h) whose
// identity, product and installation id are the setup run's local storage's, read at every event, and whose
// collector is the stage one when the storage's stage flag is set as the reporter is made. Without a
// storage there is no identity, so nothing is sent. The telemetry product id of the running brand is
// `GetTelemetryProductId`.
//
// The storage's plain fields are all it reads of it: this library sits below the offers library.
//
// Threading: SendEvent from any thread; the storage's fields are read on the sending thread, so the engine
// changes them only on the thread that sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "telemetry/json/tolbin_json_reporter.h"

class LocalStorage;

namespace plx::tolbin {

// The JSON telemetry's product id of the running brand: 1 for the main brand (256 for its suite), 64, 500
// and 600 for the other three; plx::exceptions::fatal "Invalid brand" for any other.
std::int32_t GetTelemetryProductId();

class tolbin_json_reporter_ex : public tolbin_json_reporter {
 public:
  // `storage` is not owned and may be null; it must outlive the reporter.
  tolbin_json_reporter_ex(std::int32_t product_id, LocalStorage* storage);

  // The storage's hardware id and installation GUID; false without a storage.
  bool GetIdentity(std::wstring& hwid, std::wstring& guid) override;
  // The storage's edition and language; the version is the latest program's during the first phase of an
  // installation (phase neither 2 nor 3), else the current program's. False without a storage.
  bool GetProduct(int& edition, std::uint32_t& version, std::uint32_t& language) override;
  // The storage's installation cookie, also when empty; none without a storage.
  std::optional<std::wstring> GetInstallationId() override;

  LocalStorage* storage() const { return storage_; }

 private:
  LocalStorage* storage_;
};

}  // namespace plx::tolbin
