// What a request served for another process may touch: property paths whose location is one plain name
// (no "\", "/", ":", "..", drive letter or empty part), never an ini:// path (its location names any file),
// and registry:// paths for reading only. Requests made inside the server's own process are not judged here:
// they keep every scheme.
//
// Threading: a pure function; any thread.
#pragma once

#include "framework/settings/property_path.h"

namespace plx::settings {

// A delete counts as Write.
enum class RemoteAccess { Read, Write };

// False: the request is answered with 5 and touches no store.
bool IsRemotePathAllowed(const PropertyPath& path, RemoteAccess access);

}  // namespace plx::settings
