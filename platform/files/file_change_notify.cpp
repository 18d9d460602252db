// ReadDirectoryChangesW and CancelIoEx over the host's inotify: one inotify instance per directory handle
// that asked for changes, read by one notification thread of the process, which turns the host's events into
// Windows change records and completes the handle's pending read.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/detail/file_object.h"
#include "platform/services/detail/device_requests.h"
#include "platform/base/errors.h"
#include "platform/files/file_notify.h"
#include "platform/objects/objects.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

// Reports changes in a directory by turning host inotify events into Windows records. The first
// read on a handle creates a recording with its own inotify descriptor; later reads reuse it, so
// changes between reads are kept up to the last read's buffer size. The calling thread and a
// background thread both drain events, translate them and complete the pending read, under the
// recording's lock. Completion goes through the OVERLAPPED status; a synchronous read waits for it
// on a condition variable. Cancelling completes the pending read with its own status.
constexpr ULONG_PTR k_status_pending = 0x103;
constexpr ULONG_PTR k_status_success = 0;
constexpr ULONG_PTR k_status_notify_enum_dir = 0x10C;
constexpr ULONG_PTR k_status_cancelled = 0xC0000120;
constexpr ULONG_PTR k_status_access_denied = 0xC0000022;

// IN_ONLYDIR is no event but a condition: adding the watch fails if the path isn't a directory.
constexpr std::uint32_t k_host_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

struct change {
  DWORD action;
  std::wstring name;
};

// Bytes one change takes in the caller's buffer, rounded up to DWORD alignment so that the next
// record starts aligned. With a two-byte wchar_t, a three-character name takes 12 + 6 = 18 bytes,
// rounded to 20.
std::size_t record_size(const change& c) {
  const std::size_t raw = offsetof(FILE_NOTIFY_INFORMATION, FileName) + c.name.size() * sizeof(wchar_t);
  return (raw + alignof(DWORD) - 1) & ~(alignof(DWORD) - 1);
}

// The changes of one directory handle since its first read.
struct recording {
  // Weak, so that a recording doesn't keep a closed handle's file alive; sweep() drops it once the
  // file has gone.
  std::weak_ptr<file_object> file;
  int fd = -1;
  int parent_wd = -1;  // the parent's watch: the host tells a removed directory that is still open only there
  std::mutex lock;
  std::condition_variable completed;
  DWORD filter = 0;
  DWORD capacity = 0;  // the last read's buffer size: what Windows keeps between reads
  std::deque<change> changes;
  // Running sum of record_size over `changes`; it must be reset whenever the queue is cleared.
  std::size_t recorded = 0;
  bool overflow = false;
  bool gone = false;
  // Null when no read is waiting. `buffer` and `length` belong to this read and have meaning while
  // it is set.
  LPOVERLAPPED pending = nullptr;
  std::uint8_t* buffer = nullptr;
  DWORD length = 0;

  ~recording() {
    if (fd >= 0) ::close(fd);
  }

  void add(DWORD action, std::wstring name) {
    // After an overflow further changes are dropped until a read reports it, since the caller must
    // list the directory again anyway.
    if (overflow || gone) return;
    change c{action, std::move(name)};
    recorded += record_size(c);
    changes.push_back(std::move(c));
    // With a capacity of 50 and records of 20 bytes, the third brings the sum to 60 and the whole
    // queue is discarded, not just the newest record.
    if (recorded > capacity) lose_changes();
  }

  // Whether the directory itself was removed (it stays open, with no links left).
  bool removed() const {
    const auto f = file.lock();
    struct stat st {};
    // Uses the open descriptor because the path may already be gone or name another directory. A
    // closed file counts as removed.
    return !f || f->fd < 0 || ::fstat(f->fd, &st) != 0 || st.st_nlink == 0;
  }

  void lose_changes() {
    overflow = true;
    changes.clear();
    recorded = 0;
  }

  // Ends the pending read; needs `lock` held and `pending` set. The byte count is written before
  // the status, and the release store makes it and the records visible to a thread that sees the
  // new status with an acquire load.
  void complete(ULONG_PTR status, DWORD bytes) {
    LPOVERLAPPED ov = pending;
    pending = nullptr;
    ov->InternalHigh = bytes;
    __atomic_store_n(&ov->Internal, status, __ATOMIC_RELEASE);
    if (ov->hEvent) SetEvent(ov->hEvent);
    completed.notify_all();
  }

  // Hands what was recorded to the pending read, if any. Called with `lock` held.
  void try_complete() {
    if (!pending) return;
    // Removal takes precedence: changes still queued are not delivered.
    if (gone) return complete(k_status_access_denied, 0);
    // The queue may fit the capacity of an earlier read but not this one's buffer: 60 recorded
    // bytes against a length of 40 report "list again" with 0 bytes. Clearing the flag lets
    // recording resume.
    if (overflow || recorded > length) {
      overflow = false;
      changes.clear();
      recorded = 0;
      return complete(k_status_notify_enum_dir, 0);
    }
    if (changes.empty()) return;
    std::size_t at = 0;
    FILE_NOTIFY_INFORMATION* previous = nullptr;
    for (const change& c : changes) {
      auto* record = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(buffer + at);
      const std::size_t size = record_size(c);
      // Zeroes the alignment padding and NextEntryOffset, which stays 0 in the last record and so
      // marks the end of the list.
      std::memset(record, 0, size);
      record->Action = c.action;
      record->FileNameLength = static_cast<DWORD>(c.name.size() * sizeof(wchar_t));
      std::memcpy(record->FileName, c.name.data(), c.name.size() * sizeof(wchar_t));
      // The offset is known once the following record's place is, so each record is linked back
      // from its successor.
      if (previous) previous->NextEntryOffset = static_cast<DWORD>(reinterpret_cast<std::uint8_t*>(record) -
                                                                   reinterpret_cast<std::uint8_t*>(previous));
      previous = record;
      at += size;
    }
    changes.clear();
    recorded = 0;
    complete(k_status_success, static_cast<DWORD>(at));
  }
};

// Windows change records of one batch of host events. Called with the recording's lock held.
void translate(recording& r, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at + sizeof(inotify_event) <= size) {
    const auto* ev = reinterpret_cast<const inotify_event*>(data + at);
    const std::size_t next = at + sizeof(inotify_event) + ev->len;
    const std::uint32_t mask = ev->mask;
    // The parent's watch also reports siblings, so an event there counts when the link count shows
    // that this directory is the one removed. It never produces a change record.
    if (ev->wd == r.parent_wd) {
      if ((mask & (IN_DELETE | IN_MOVED_FROM)) && r.removed()) r.gone = true;
      at = next;
      continue;
    }
    // The host dropped events itself, so the queue is incomplete and the caller must be told to
    // list the directory again.
    if (mask & IN_Q_OVERFLOW) r.lose_changes();
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) r.gone = true;
    const std::wstring name = ev->len ? plx::platform::from_utf8(ev->name) : std::wstring();
    const DWORD name_filter = (mask & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME;
    const bool names = (r.filter & name_filter) != 0;
    // Events about the directory itself carry no name and give no record.
    if (!name.empty()) {
      if (mask & IN_CREATE) {
        if (names) r.add(FILE_ACTION_ADDED, name);
      } else if (mask & IN_DELETE) {
        if (names) r.add(FILE_ACTION_REMOVED, name);
      } else if (mask & IN_MOVED_FROM) {
        // A rename inside the directory is a pair of host events with one cookie, queued together.
        const auto* to = next + sizeof(inotify_event) <= size ? reinterpret_cast<const inotify_event*>(data + next)
                                                                : nullptr;
        // The cookie ties both halves of a rename together. Both must be adjacent in this batch;
        // otherwise they are reported as a removal and an addition, as for a move out of or into
        // the directory.
        if (to && (to->mask & IN_MOVED_TO) && to->cookie == ev->cookie && to->len) {
          if (names) {
            r.add(FILE_ACTION_RENAMED_OLD_NAME, name);
            r.add(FILE_ACTION_RENAMED_NEW_NAME, plx::platform::from_utf8(to->name));
          }
          // Skips both events, even when the filter excludes names, so the second half isn't
          // reported again as an addition.
          at = next + sizeof(inotify_event) + to->len;
          continue;
        }
        if (names) r.add(FILE_ACTION_REMOVED, name);
      } else if (mask & IN_MOVED_TO) {
        if (names) r.add(FILE_ACTION_ADDED, name);
      } else if ((mask & IN_MODIFY) && !(mask & IN_ISDIR)) {
        if (r.filter & (FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE)) r.add(FILE_ACTION_MODIFIED, name);
      } else if (mask & IN_ATTRIB) {
        if (r.filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY | FILE_NOTIFY_CHANGE_LAST_WRITE |
                        FILE_NOTIFY_CHANGE_CREATION))
          r.add(FILE_ACTION_MODIFIED, name);
      }
    }
    at = next;
  }
}

// Reads everything the host has queued for the recording. Called with its lock held.
void drain(recording& r) {
  std::vector<std::uint8_t> data(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(r.fd, data.data(), data.size());
    // The descriptor is non-blocking, so an empty queue ends the loop with an error result. A
    // blocking read would hang here with the recording's lock held.
    if (got <= 0) return;
    translate(r, data.data(), static_cast<std::size_t>(got));
  }
}

// The process's recordings and the thread that feeds them. Never destroyed: the thread runs until exit.
class notifier {
 public:
  static notifier& instance() {
    static notifier* const n = new notifier();
    return *n;
  }

  std::shared_ptr<recording> find(const std::shared_ptr<file_object>& f) {
    const std::lock_guard<std::mutex> guard(lock_);
    auto it = recordings_.find(f.get());
    // The map is keyed by address, which a new file object may reuse after an old one is freed.
    // Comparing the weak pointer's object rejects such a stale entry.
    if (it == recordings_.end() || it->second->file.lock() != f) return nullptr;
    return it->second;
  }

  // The handle's recording, started now when it has none; nullptr with the last error set on failure.
  std::shared_ptr<recording> find_or_start(const std::shared_ptr<file_object>& f, DWORD capacity) {
    if (auto r = find(f)) return r;
    const std::string host = f->host_path().string();
    if (host.empty()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    auto r = std::make_shared<recording>();
    r->file = f;
    r->capacity = capacity;
    r->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (r->fd < 0 || ::inotify_add_watch(r->fd, host.c_str(), k_host_events) < 0) {
      SetLastError(r->fd < 0 ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
      return nullptr;
    }
    const std::string parent = f->host_path().parent_path().string();
    // Shares the inotify descriptor with the main watch, so translate() tells the two apart by
    // watch descriptor.
    r->parent_wd = ::inotify_add_watch(r->fd, parent.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    {
      const std::lock_guard<std::mutex> guard(lock_);
      sweep();
      recordings_[f.get()] = r;
    }
    // The thread may be in poll() with a list made before this recording existed; the byte makes
    // it rebuild the list.
    wake();
    return r;
  }

 private:
  notifier() {
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    std::thread([this] { run(); }).detach();
  }

  void wake() {
    const char byte = 0;
    if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
  }

  // Drops the recordings of closed handles. Called with lock_ held.
  void sweep() {
    for (auto it = recordings_.begin(); it != recordings_.end();) {
      if (it->second->file.expired()) it = recordings_.erase(it);
      else ++it;
    }
  }

  void run() {
    for (;;) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
      std::vector<std::shared_ptr<recording>> watched;
      {
        const std::lock_guard<std::mutex> guard(lock_);
        sweep();
        for (const auto& [key, r] : recordings_) {
          fds.push_back({r->fd, POLLIN, 0});
          // The shared pointers keep the recordings, and thus their descriptors, open during
          // poll() even if another thread sweeps them from the map.
          watched.push_back(r);
        }
      }
      // lock_ is released before this endless wait, so other threads can still find and add
      // recordings. A failed poll just rebuilds the list.
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        char drain[64];
        // Empties the pipe, since a leftover byte would make the next poll() return at once. The
        // read end is non-blocking, which ends the loop.
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
      }
      for (std::size_t i = 0; i < watched.size(); ++i) {
        // Entry 0 is the wake pipe, so recording i is at i + 1.
        if (!(fds[i + 1].revents & POLLIN)) continue;
        recording& r = *watched[i];
        const std::lock_guard<std::mutex> guard(r.lock);
        drain(r);
        r.try_complete();
      }
    }
  }

  std::mutex lock_;
  std::map<const file_object*, std::shared_ptr<recording>> recordings_;
  int wake_[2] = {-1, -1};
};

}  // namespace

BOOL WINAPI ReadDirectoryChangesW(HANDLE directory, LPVOID buffer, DWORD length, BOOL watch_subtree, DWORD filter,
                                  LPDWORD bytes_returned, LPOVERLAPPED overlapped,
                                  LPOVERLAPPED_COMPLETION_ROUTINE completion) {
  auto f = lookup_file(directory);
  if (!f) return FALSE;
  if ((f->access & FILE_LIST_DIRECTORY) == 0) return fail(ERROR_ACCESS_DENIED);
  // Subtree watching and completion routines are refused rather than ignored, so a caller isn't
  // left waiting for results that would never come.
  if (!f->directory || watch_subtree || completion || filter == 0 || !buffer) return fail(ERROR_INVALID_PARAMETER);
  // The records are DWORD-aligned structures written into the caller's buffer.
  if (reinterpret_cast<std::uintptr_t>(buffer) % sizeof(DWORD) != 0) return fail(ERROR_NOACCESS);
  // An overlapped handle needs an OVERLAPPED to report through; a synchronous one needs somewhere
  // to put the byte count.
  if (f->overlapped() ? !overlapped : !bytes_returned) return fail(ERROR_INVALID_PARAMETER);
  auto r = notifier::instance().find_or_start(f, length);
  if (!r) return FALSE;
  OVERLAPPED own{};
  // A synchronous read uses a local OVERLAPPED, so both kinds share one completion path. It stays
  // valid because the function waits for completion before returning.
  LPOVERLAPPED ov = f->overlapped() ? overlapped : &own;
  std::unique_lock<std::mutex> guard(r->lock);
  // A recording has room for one pending read, so a second one on the same handle is refused until
  // the first completes.
  if (r->pending) return fail(ERROR_INVALID_PARAMETER);
  if (r->gone) return fail(ERROR_ACCESS_DENIED);
  r->filter = filter;
  r->capacity = length;
  ov->InternalHigh = 0;
  __atomic_store_n(&ov->Internal, k_status_pending, __ATOMIC_RELEASE);
  // Must precede the drain below: that may complete the read at once and set the event, which a
  // later reset would erase.
  if (ov->hEvent) ResetEvent(ov->hEvent);
  r->pending = ov;
  r->buffer = static_cast<std::uint8_t*>(buffer);
  r->length = length;
  drain(*r);  // what the host queued so far belongs to this read, as Windows records changes at once
  r->try_complete();
  // For an overlapped handle TRUE means the read was accepted; its outcome, even if already
  // complete, is in the OVERLAPPED.
  if (ov != &own) return TRUE;
  // Waiting releases the recording's lock, which the notification thread or CancelIoEx needs to
  // complete the read. The predicate covers a read already completed above.
  r->completed.wait(guard, [&] { return own.Internal != k_status_pending; });
  *bytes_returned = static_cast<DWORD>(own.InternalHigh);
  if (own.Internal == k_status_access_denied) return fail(ERROR_ACCESS_DENIED);
  if (own.Internal == k_status_cancelled) return fail(ERROR_OPERATION_ABORTED);
  // Lost changes still return TRUE, with 0 bytes and this last error telling the caller to list
  // the directory again.
  if (own.Internal == k_status_notify_enum_dir) SetLastError(ERROR_NOTIFY_ENUM_DIR);
  return TRUE;
}

BOOL WINAPI CancelIoEx(HANDLE file, LPOVERLAPPED overlapped) {
  if (auto device = lookup_handle_as<device_object>(file)) return cancel_device_requests(*device, overlapped);
  auto f = lookup_file(file);
  if (!f) return FALSE;
  // Uses find, not find_or_start: a handle that never asked for changes has nothing to cancel and
  // shouldn't gain a watch.
  auto r = notifier::instance().find(f);
  if (!r) return fail(ERROR_NOT_FOUND);
  const std::lock_guard<std::mutex> guard(r->lock);
  // A null `overlapped` matches whatever read is pending, including a synchronous one waiting in
  // another thread; otherwise the pointer must be that read's own.
  if (!r->pending || (overlapped && overlapped != r->pending)) return fail(ERROR_NOT_FOUND);
  // Runs under the recording's lock, so the notification thread can't complete the same read as
  // well.
  r->complete(k_status_cancelled, 0);
  return TRUE;
}
