// Watching single files of a directory for the INI store, and the process-wide sharing of one watcher per
// directory.
//
// The directory watcher of the system layer has not landed yet; `standin::directory_watcher` offers its
// interface (construction from a directory and option bits, watch_file with a callback per file, the four
// change kinds) over polling: every 100 ms of machine time it compares each watched file's existence, size
// and last-write time with what it saw before. A missing directory needs no special case: its files are
// simply missing until it appears. Its replacement changes only the namespace.
//
// Threading: any thread. Callbacks run on the task library's global processor, one at a time per watcher,
// never under the caller's locks. Releasing a file's cookie waits for a callback of that watcher that is
// running on another thread, so an owner may release its cookie and then go away safely.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/registrations/keep_registered.h"
#include "platform/types.h"
#include "tasks/processor/task.h"

namespace plx::files::standin {

enum class WatcherChangeType : std::int32_t {
  added = 0,
  modified = 1,
  removed = 2,
  renamed = 3,
};

using watch_callback = std::function<void(WatcherChangeType)>;

class directory_watcher : public std::enable_shared_from_this<directory_watcher> {
 public:
  directory_watcher(std::wstring directory, DWORD options);
  ~directory_watcher();
  directory_watcher(const directory_watcher&) = delete;
  directory_watcher& operator=(const directory_watcher&) = delete;

  const std::wstring& directory() const { return directory_; }

  // Registers `callback` for changes of `file_name` in the directory and starts polling when needed. The
  // cookie holds the watcher.
  std::shared_ptr<tasklib::keep_registered> watch_file(const std::wstring& file_name, watch_callback callback);

 private:
  struct file_state {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    bool operator==(const file_state&) const = default;
  };
  struct entry {
    std::uint64_t id;
    std::wstring path;
    watch_callback callback;
    file_state seen;
  };

  static file_state state_of(const std::wstring& path);
  // One round; false once the watcher is gone.
  static bool poll(const std::weak_ptr<directory_watcher>& watcher);
  void unregister(std::uint64_t id);

  const std::wstring directory_;
  std::mutex lock_;
  std::vector<entry> entries_;
  std::uint64_t next_id_ = 1;
  tasklib::task<bool> poller_;
  // Held while callbacks run; taken by unregister so that no callback of a released cookie is still running.
  std::recursive_mutex dispatch_lock_;
};

}  // namespace plx::files::standin

namespace plx::files::file_watching_orchestrator {

// The watcher of `directory` (compared without regard to ASCII case), found among the live ones or created
// with the option bits 0x11, and the cookie of the file's registration with it.
std::shared_ptr<tasklib::keep_registered> get_watcher_for_file(const std::wstring& directory,
                                                              const std::wstring& file_name,
                                                              standin::watch_callback callback);

}  // namespace plx::files::file_watching_orchestrator
