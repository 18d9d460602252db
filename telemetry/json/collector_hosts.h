// The hosts of the JSON telemetry collector: production and staging. The production host is also the host
// of the setup's built-in uninstall-survey address (offers/local_storage.h).
//
// Threading: constants.
#pragma once

namespace plx::tolbin {

inline constexpr char kProductionCollectorHost[] = "collector.dorad.test";
inline constexpr char kStagingCollectorHost[] = "collector-stage.dorad.test";

}  // namespace plx::tolbin
