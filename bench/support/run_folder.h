// A folder of one benchmark run's own in the temporary directory, so that two runs at the same time never
// share one, and removed when the run ends: by the object when the program ends or its preparation fails, and
// by a small watcher process when the program dies before (a signal, an abort, a kill).
//
// Thread safety: one object per folder, made and destroyed on one thread.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

extern char** environ;

namespace plx::bench {

class run_folder {
 public:
  // `prefix` names the folder: "<temporary directory>/<prefix>-XXXXXX". made() says whether it could be made.
  explicit run_folder(const std::string& prefix) {
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) return;
    path_ = name;
    watch();
  }

  ~run_folder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (watch_ >= 0) ::close(watch_);  // the watcher finds nothing left to remove and ends
    if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
  }

  run_folder(const run_folder&) = delete;
  run_folder& operator=(const run_folder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  // The watcher waits for the end of a pipe that only this process holds (close-on-exec keeps it out of the
  // programs the benchmark starts); the pipe ends with the process however it ends. In a process group of its
  // own, so that an interrupt from the terminal reaches the benchmark only.
  void watch() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::string folder = path_.string();
    // The folder is an argument of the script, never part of its text.
    const char* argv[] = {"sh", "-c", "trap '' INT HUP; read -r ignored; rm -rf -- \"$1\"", "sh", folder.c_str(),
                          nullptr};
    if (::posix_spawn(&watcher_, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ) != 0) {
      watcher_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (watcher_ > 0) {
      watch_ = ends[1];
    } else {
      ::close(ends[1]);
    }
  }

  std::filesystem::path path_;
  int watch_ = -1;  // the pipe's end whose closing tells the watcher to remove the folder
  pid_t watcher_ = -1;
};

}  // namespace plx::bench
