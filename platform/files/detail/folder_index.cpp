#include "platform/files/detail/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// A folder is indexed once a scan shows it this large, or once this process has scanned it this often (small
// folders on the way to many names, when callers spell them in another case). Every other folder is scanned, so
// that a process with few lookups needs no inotify instance.
constexpr std::size_t k_min_entries = 64;
constexpr unsigned k_hot_scans = 4;
constexpr std::size_t k_max_counted_folders = 4096;
// Indexed folders per process (each holds one inotify watch of the user's limit); the least recently used goes.
constexpr std::size_t k_max_folders = 256;
constexpr std::uint32_t k_watch_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

bool is_dot_entry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct folder {
  std::string path;
  folder_identity identity;
  int wd = -1;
  std::uint64_t id = 0;  // tells a rebuilt folder of the same path from the one a builder registered
  // While the folder is read, its events wait here (name, added) and are applied to what the read saw.
  bool ready = false;
  std::vector<std::pair<std::string, bool>> pending;
  // Upper-cased name -> the entries with that name (more than one only in a case-sensitive folder).
  std::unordered_map<std::wstring, std::vector<std::string>> names;

  void add(const std::string& name) {
    auto& spellings = names[upcase(from_utf8(name))];
    for (const auto& s : spellings) {
      if (s == name) return;
    }
    spellings.push_back(name);
  }

  void remove(const std::string& name) {
    const auto it = names.find(upcase(from_utf8(name)));
    if (it == names.end()) return;
    std::erase(it->second, name);
    if (it->second.empty()) names.erase(it);
  }

  void apply(const std::string& name, bool added) {
    if (!ready) {
      pending.emplace_back(name, added);
    } else if (added) {
      add(name);
    } else {
      remove(name);
    }
  }
};

using folder_list = std::list<folder>;

struct index_state {
  std::mutex lock;
  bool enabled = true;
  bool unavailable = false;  // inotify could not be had: scan from now on
  bool forked = false;       // inherited by a forked child: forget everything at the next use
  int fd = -1;
  std::uint64_t next_id = 1;
  std::uint64_t answers = 0;
  void (*read_hook)() = nullptr;
  folder_list folders;  // most recently used first
  std::unordered_map<std::string, folder_list::iterator> by_path;
  std::unordered_map<int, folder_list::iterator> by_wd;
  std::unordered_map<std::string, unsigned> scans;  // of folders not indexed, to find the often scanned ones

  // Whether a folder that is scanned once more has been scanned often enough to be indexed.
  bool scanned_often(const std::string& path) {
    if (!enabled || unavailable) return false;
    if (scans.size() >= k_max_counted_folders) scans.clear();
    return ++scans[path] >= k_hot_scans;
  }

  void erase(folder_list::iterator it, bool remove_watch) {
    if (remove_watch && fd >= 0) ::inotify_rm_watch(fd, it->wd);
    by_wd.erase(it->wd);
    by_path.erase(it->path);
    folders.erase(it);
  }

  // Forgets every index; the instance goes with them (its queue may hold events of watches no longer known).
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    by_wd.clear();
    by_path.clear();
    folders.clear();
    scans.clear();
  }

  void forget_inheritance() {
    if (!forked) return;
    forked = false;
    reset();
  }

  void apply_event(const inotify_event& ev) {
    const auto it = by_wd.find(ev.wd);
    if (it == by_wd.end()) return;
    if (ev.mask & IN_IGNORED) {
      erase(it->second, false);
    } else if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      erase(it->second, true);
    } else if (ev.len > 0) {
      const std::string name(ev.name, ::strnlen(ev.name, ev.len));
      it->second->apply(name, (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0);
    }
  }

  // Applies every queued event. Called with the lock held; one read returns EAGAIN when nothing changed, and a
  // read that left room for an event of the longest name emptied the queue (the kernel stops only when the
  // queue is empty or its next event does not fit), so no second read is needed to learn it.
  void drain() {
    alignas(inotify_event) char buffer[16384];
    while (fd >= 0) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return;
      if (got <= 0) {
        reset();
        return;
      }
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
        if (ev->mask & IN_Q_OVERFLOW) {
          reset();
          return;
        }
        apply_event(*ev);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
      if (sizeof buffer - static_cast<std::size_t>(got) >= sizeof(inotify_event) + NAME_MAX + 1) return;
    }
  }

  bool open_instance() {
    if (fd >= 0) return true;
    if (unavailable || !enabled) return false;
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) unavailable = true;
    return fd >= 0;
  }
};

void lock_for_fork();
void unlock_after_fork();
void child_after_fork();

index_state& state() {
  static index_state* s = [] {
    auto* created = new index_state;  // never destroyed: lookups may run while the process exits
    ::pthread_atfork(lock_for_fork, unlock_after_fork, child_after_fork);
    return created;
  }();
  return *s;
}

// The lock is held across fork so that the child's copy of the state is consistent.
void lock_for_fork() { state().lock.lock(); }
void unlock_after_fork() { state().lock.unlock(); }
void child_after_fork() {
  state().forked = true;
  state().lock.unlock();
}

// The first entry in the folder's order equal to `name` ignoring case, as the lookup has always answered; `large`
// tells whether the folder holds enough entries to be worth an index.
bool scan(const std::filesystem::path& dir, std::wstring_view name, std::string& found, bool& large) {
  large = false;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  std::size_t count = 0;
  while (dirent* e = ::readdir(d)) {
    if (is_dot_entry(e->d_name)) continue;
    large = ++count >= k_min_entries;
    if (!ok && iequals(from_utf8(e->d_name), name)) {
      found = e->d_name;
      ok = true;
    }
    if (ok && large) break;
  }
  ::closedir(d);
  return ok;
}

// Indexes a folder: the watch is added before the folder is read, so that every change during the read is
// queued and applied on top of what the read saw (the last event of a name decides it).
void build(const std::filesystem::path& dir, const folder_identity& identity) {
  index_state& s = state();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.enabled || s.unavailable) return;
  }
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  struct stat st {};
  if (::fstat(dir_fd, &st) != 0 || st.st_dev != identity.device || st.st_ino != identity.inode) {
    ::close(dir_fd);
    return;
  }
  // The watch goes on the very folder opened, whatever the path names by now.
  const std::string watched = "/proc/self/fd/" + std::to_string(dir_fd);
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.forget_inheritance();
    if (s.by_path.count(dir.native()) || !s.open_instance()) {
      ::close(dir_fd);
      return;
    }
    s.drain();
    const int wd = s.fd >= 0 ? ::inotify_add_watch(s.fd, watched.c_str(), k_watch_events) : -1;
    // A wd already known is the same folder under another path: that one keeps the index.
    if (wd < 0 || s.by_wd.count(wd)) {
      ::close(dir_fd);
      return;
    }
    if (s.folders.size() >= k_max_folders) s.erase(std::prev(s.folders.end()), true);
    id = s.next_id++;
    s.scans.erase(dir.native());
    folder& added = s.folders.emplace_front();
    added.path = dir.native();
    added.identity = identity;
    added.wd = wd;
    added.id = id;
    s.by_path[dir.native()] = s.folders.begin();
    s.by_wd[wd] = s.folders.begin();
  }

  std::vector<std::string> entries;
  DIR* d = ::fdopendir(dir_fd);
  const bool listed = d != nullptr;
  if (listed) {
    while (dirent* e = ::readdir(d)) {
      if (!is_dot_entry(e->d_name)) entries.emplace_back(e->d_name);
    }
    ::closedir(d);
  } else {
    ::close(dir_fd);
  }
  void (*hook)() = nullptr;
  {
    std::lock_guard<std::mutex> g(s.lock);
    hook = s.read_hook;
  }
  if (hook) hook();

  std::lock_guard<std::mutex> g(s.lock);
  s.drain();
  const auto it = s.by_path.find(dir.native());
  if (it == s.by_path.end() || it->second->id != id) return;  // dropped meanwhile
  if (!listed) {
    s.erase(it->second, true);
    return;
  }
  folder& f = *it->second;
  for (const auto& name : entries) f.add(name);
  f.ready = true;
  for (const auto& [name, added] : f.pending) f.apply(name, added);
  f.pending.clear();
  f.pending.shrink_to_fit();
}

}  // namespace

bool find_case_insensitive(const std::filesystem::path& dir, const folder_identity& identity, std::wstring_view name,
                           std::string& found) {
  index_state& s = state();
  bool indexed = false;
  bool hot = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.forget_inheritance();
    s.drain();
    const auto it = s.by_path.find(dir.native());
    if (it != s.by_path.end()) {
      indexed = true;
      folder& f = *it->second;
      if (f.identity.device != identity.device || f.identity.inode != identity.inode) {
        s.erase(it->second, true);  // another folder stands at the path now
        indexed = false;
      } else if (f.ready) {
        s.folders.splice(s.folders.begin(), s.folders, it->second);
        const auto hit = f.names.find(upcase(name));
        if (hit == f.names.end() || hit->second.size() == 1) {
          ++s.answers;
          if (hit == f.names.end()) return false;
          found = hit->second.front();
          return true;
        }
      }
    }
    hot = !indexed && s.scanned_often(dir.native());
  }
  bool large = false;
  const bool ok = scan(dir, name, found, large);
  if ((large || hot) && !indexed) build(dir, identity);
  return ok;
}

folder_index_statistics folder_index_stats() {
  index_state& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.forget_inheritance();
  s.drain();
  folder_index_statistics out;
  for (const auto& f : s.folders) out.indexed_folders += f.ready ? 1 : 0;
  out.index_answers = s.answers;
  return out;
}

void set_folder_index_enabled(bool enabled) {
  index_state& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.forget_inheritance();
  s.enabled = enabled;
  if (!enabled) s.reset();
}

void set_folder_index_read_hook(void (*hook)()) {
  index_state& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.read_hook = hook;
}

}  // namespace plx::platform::detail
