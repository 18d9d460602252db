// The identity every request of the streamback client carries: the installation of the setup state, the
// machine fingerprint, the account and app type of the settings and the running program version, built once
// per submission run. Missing pieces are logged ("sb") and left at their defaults; building never fails.
//
// Thread safety: stateless; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plx::services::submission {

struct SubmissionIdentity {
  std::string installationId;  // UTF-8
  std::string accountUid;      // UTF-8
  std::array<std::uint8_t, 32> machineFingerprint{};
  std::uint32_t edition = 0;
  std::uint32_t programVersion = 0xFFFFFFFF;  // packed as the setup state keeps it
  std::uint32_t appType = 0;                  // 0 release, 1 "Beta", 2 "Internal"
};

// `installation_id` (UTF-8) replaces the setup state's installation GUID when it is not empty.
SubmissionIdentity BuildSubmissionIdentity(const std::string& installation_id);

}  // namespace plx::services::submission
