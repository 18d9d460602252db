// The bodies of the two bus requests the syncer answers about its schedule: "app.corvil.GetUpdateStatus"
// (whether an update completed since the syncer started, and the last update's time) and "app.corvil.Update"
// (whose input names how the update is asked for). The input is outside data: any JSON.
//
// Threading: any thread; the store serialises its file.
#pragma once

#include <json/json.h>

#include "remote/corvil/syncer_settings.h"

namespace plx::corvilsync {

struct UpdateRequest {
  bool fromMervik = false;
  bool asyncOnly = false;
};

// {"updatedSinceInit": flag}, with "lastUpdate" when the stored LastUpdate is greater than 0.
Json::Value UpdateStatusAnswer(bool updated_since_init, ICorvilSyncerSettings& settings);

// The flags of an "app.corvil.Update" input: a bool member gives its value; any other type (null and absence
// aside) logs "RequestUpdate - wrong format of `<member>`" at error level and gives false.
UpdateRequest ReadUpdateRequest(const Json::Value& input);

}  // namespace plx::corvilsync
