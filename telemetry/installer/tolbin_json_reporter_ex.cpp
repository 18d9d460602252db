#include "telemetry/installer/tolbin_json_reporter_ex.h"

#include "offers/local_storage.h"
#include "telemetry/tolbin/translation.h"

namespace plx::tolbin {

namespace {

constexpr std::int32_t kInstallation = 1;

}  // namespace

std::int32_t GetTelemetryProductId() { return event_manager::tolbin::MapProductCodeByBrand(1); }

tolbin_json_reporter_ex::tolbin_json_reporter_ex(std::int32_t product_id, LocalStorage* storage)
    : tolbin_json_reporter(product_id), storage_(storage) {
  if (storage_) SetStaging(storage_->stage);
}

bool tolbin_json_reporter_ex::GetIdentity(std::wstring& hwid, std::wstring& guid) {
  if (!storage_) return false;
  hwid = storage_->machine_id;
  guid = storage_->installation_guid;
  return true;
}

bool tolbin_json_reporter_ex::GetProduct(int& edition, std::uint32_t& version, std::uint32_t& language) {
  if (!storage_) return false;
  edition = storage_->edition;
  const bool first_phase = storage_->delayed_phase != 2 && storage_->delayed_phase != 3;
  // An installation reports what it installs until its delayed finishing, when that is installed already.
  version = storage_->install_type == kInstallation && first_phase ? storage_->latest_program_version
                                                                    : storage_->current_program_version;
  language = storage_->language;
  return true;
}

std::optional<std::wstring> tolbin_json_reporter_ex::GetInstallationId() {
  if (!storage_) return std::nullopt;
  return storage_->cookie;
}

}  // namespace plx::tolbin
