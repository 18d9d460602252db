#include "telemetry/installer/identity.h"

#include "offers/local_storage.h"
#include "packages/formats/packed_version.h"

namespace plx::antivirus::events {

namespace {
constexpr std::int32_t kInstall = 1;
}  // namespace

std::uint32_t Identity::Version() const {
  return storage_.install_type == kInstall ? storage_.new_version : storage_.installed_version;
}

bool Identity::GetProductCode(int& value) const {
  value = 1;
  return true;
}

bool Identity::GetProductVariant(int& value) const {
  value = storage_.branding_product;
  return true;
}

bool Identity::GetProductDescription(std::wstring& value) const {
  value = mervik::FormatPackedVersion(Version());
  return true;
}

bool Identity::GetInternalVersion(int& value) const {
  value = static_cast<int>(Version() & 0xFFFF);
  return true;
}

bool Identity::GetHwId(std::wstring& value) const {
  value = storage_.fingerprint;
  return true;
}

bool Identity::GetGuid(std::wstring& value) const {
  value = storage_.installation_guid;
  return true;
}

}  // namespace plx::antivirus::events
