// The process-wide sharing of directory watchers among the INI stores: one watcher per directory, which
// lives as long as any file registration in that directory.
//
// Threading: any thread. Callbacks run on the watcher's task threads, never under the caller's locks.
// Releasing a cookie waits for a delivery of that registration that is running on another thread, so an
// owner may release its cookie and then go away safely.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/registrations/keep_registered.h"
#include "system/files/watcher_change_type.h"

namespace plx::files::file_watching_orchestrator {

// The watcher of `directory` (compared without regard to ASCII case), found among the live ones or created
// with the notify filter 0x11 (file names and last writes), and the cookie of the file's registration with
// it. The cookie holds the watcher.
std::shared_ptr<tasklib::keep_registered> get_watcher_for_file(const std::wstring& directory,
                                                              const std::wstring& file_name,
                                                              std::function<void(WatcherChangeType)> callback);

}  // namespace plx::files::file_watching_orchestrator
