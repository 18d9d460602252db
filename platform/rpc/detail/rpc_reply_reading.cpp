// The reading of a client connection's replies: the role of the one thread that reads them (a waiting
// caller, or the connection's reader thread), the caller's own reading and its waits, the reader thread's
// watch, the delivery of a reply to its call and the failure of every call when the connection ends.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/objects/objects.h"

namespace plx::platform::detail::rpc {

namespace {

void signal_fd(int fd) {
  const std::uint64_t one = 1;
  while (::write(fd, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

void drain_fd(int fd) {
  std::uint64_t count = 0;
  while (::read(fd, &count, sizeof(count)) < 0 && errno == EINTR) {
  }
}

bool stop_signalled(HANDLE stop) { return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

// Takes the `woken` mark of the call: true when its stop event is to be looked at.
bool take_woken(pending_call& call) {
  std::lock_guard<std::mutex> guard(call.lock);
  return std::exchange(call.woken, false);
}

bool is_done(pending_call& call) {
  std::lock_guard<std::mutex> guard(call.lock);
  return call.done;
}

// The waits that have a stop event, for wake_waits_on.
struct stop_wait {
  HANDLE stop;
  pending_call* call;
  std::weak_ptr<client_connection> connection;
};

std::mutex g_stop_waits_lock;
std::vector<stop_wait*> g_stop_waits;

class stop_wait_scope {
 public:
  stop_wait_scope(HANDLE stop, pending_call& call) : wait_{stop, &call, call.connection} {
    if (!stop) return;
    std::lock_guard<std::mutex> guard(g_stop_waits_lock);
    g_stop_waits.push_back(&wait_);
  }
  ~stop_wait_scope() {
    if (!wait_.stop) return;
    std::lock_guard<std::mutex> guard(g_stop_waits_lock);
    std::erase(g_stop_waits, &wait_);
  }
  stop_wait_scope(const stop_wait_scope&) = delete;
  stop_wait_scope& operator=(const stop_wait_scope&) = delete;

 private:
  stop_wait wait_;
};

int checked(int fd) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "client connection");
  return fd;
}

}  // namespace

client_connection::client_connection(int fd) : fd_(fd), frames_(fd) {
  struct guard {
    int* fds[3];
    bool kept = false;
    ~guard() {
      if (kept) return;
      for (int* f : fds) {
        if (*f >= 0) ::close(*f);
      }
    }
  } made{{&watch_, &reader_wake_, &caller_wake_}};
  watch_ = checked(::epoll_create1(EPOLL_CLOEXEC));
  reader_wake_ = checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  caller_wake_ = checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = reader_wake_;
  epoll_event socket{};
  socket.events = EPOLLRDHUP;  // replies are watched only while the reader reads
  socket.data.fd = fd_;
  if (::epoll_ctl(watch_, EPOLL_CTL_ADD, reader_wake_, &wake) != 0 ||
      ::epoll_ctl(watch_, EPOLL_CTL_ADD, fd_, &socket) != 0) {
    checked(-1);
  }
  made.kept = true;
}

client_connection::~client_connection() {
  ::shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) {
    if (reader_.get_id() == std::this_thread::get_id()) reader_.detach();
    else reader_.join();
  }
  ::close(fd_);
  ::close(watch_);
  ::close(reader_wake_);
  ::close(caller_wake_);
}

void client_connection::start() {
  // The reader holds no reference: the connection ends when its last user lets it go.
  reader_ = std::thread([this] { read_loop(); });
}

void client_connection::give_to_reader() {
  role_ = role::reader;
  if (hangup_) return;  // the socket has left the watch; the reader reads to the end
  epoll_event socket{};
  socket.events = EPOLLIN | EPOLLRDHUP;
  socket.data.fd = fd_;
  ::epoll_ctl(watch_, EPOLL_CTL_MOD, fd_, &socket);
}

void client_connection::take_from_reader() {
  role_ = role::none;
  epoll_event socket{};
  socket.events = EPOLLRDHUP;
  socket.data.fd = fd_;
  ::epoll_ctl(watch_, EPOLL_CTL_MOD, fd_, &socket);
}

bool client_connection::send(const std::shared_ptr<pending_call>& call, const std::vector<std::uint8_t>& frame) {
  {
    std::lock_guard<std::mutex> guard(pending_lock_);
    if (closed_) return false;
    pending_[call->id] = call;
    // Watched before the frame goes, so that the reply cannot come unwatched; the reader wakes only then.
    if (!call->caller_reads && role_ == role::none) give_to_reader();
  }
  std::lock_guard<std::mutex> guard(write_lock_);
  if (!write_all(fd_, frame)) {
    forget(call->id);
    return false;
  }
  return true;
}

bool client_connection::hung_up() const {
  pollfd watched{fd_, POLLRDHUP, 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

void client_connection::forget(std::uint64_t id) {
  std::lock_guard<std::mutex> guard(pending_lock_);
  pending_.erase(id);
}

void client_connection::send_cancel(std::uint64_t id) {
  if (closed_) return;
  std::lock_guard<std::mutex> guard(write_lock_);
  write_all(fd_, encode_cancel(id));
}

void client_connection::interrupt_reading_caller() {
  std::lock_guard<std::mutex> guard(pending_lock_);
  if (role_ == role::caller) signal_fd(caller_wake_);
}

bool client_connection::deliver(const std::vector<std::uint8_t>& body) {
  reply_frame reply;
  if (!decode_reply(body, reply)) return false;
  std::shared_ptr<pending_call> call;
  {
    std::lock_guard<std::mutex> guard(pending_lock_);
    const auto it = pending_.find(reply.call_id);
    if (it == pending_.end()) return true;  // cancelled: a late reply is dropped
    call = std::move(it->second);
    pending_.erase(it);
  }
  HANDLE event = nullptr;
  {
    std::lock_guard<std::mutex> guard(call->lock);
    if (call->done) return true;
    call->status = reply.status;
    call->body.assign(reply.body, reply.body + reply.body_size);
    call->done = true;
    event = call->event;
    call->signalling.store(true);
  }
  // Signalled outside the lock: a caller woken while it was held would only sleep again on it.
  if (event) SetEvent(event);
  call->done_signal.notify_all();
  call->signalling.store(false, std::memory_order_release);
  call->signalling.notify_all();
  return true;
}

wait_end client_connection::wait(pending_call& call, HANDLE stop, std::int64_t deadline_ns) {
  const auto self = shared_from_this();  // the reading caller keeps the connection
  const stop_wait_scope registered(stop, call);
  if (is_done(call)) return wait_end::done;
  if (stop_signalled(stop)) return wait_end::stopped;
  bool reads = false;
  {
    std::lock_guard<std::mutex> guard(pending_lock_);
    if (role_ == role::none && !closed_) {
      role_ = role::caller;
      reads = true;
    }
  }
  // A wake left from an earlier caller only makes this one look at its call once more.
  if (!reads) return wait_signalled_by_reader(call, stop, deadline_ns);
  const wait_end end = read_for(call, stop, deadline_ns);
  release_caller_role(call);
  return end;
}

wait_end client_connection::read_for(pending_call& call, HANDLE stop, std::int64_t deadline_ns) {
  // A stop woken before this caller took the role found no caller to signal: it left its mark on the call.
  if (take_woken(call) && stop_signalled(stop)) return wait_end::stopped;
  std::vector<std::uint8_t> body;
  bool tried = false;
  for (;;) {
    if (is_done(call)) return wait_end::done;
    if (frames_.ready()) {
      if (!frames_.read(body) || !deliver(body)) {
        fail_all();
        return wait_end::done;
      }
      continue;
    }
    // The reply mostly comes while the caller tries the socket, before it would sleep; a stop or cancel
    // meanwhile is seen at the poll below.
    if (!tried) {
      tried = true;
      if (frames_.may_try()) {
        std::int64_t until = monotonic_ns() + k_reply_spin_ns;
        if (deadline_ns >= 0) until = std::min(until, deadline_ns);
        if (!frames_.pull_until(until)) {
          fail_all();
          return wait_end::done;
        }
        continue;
      }
    }
    int timeout_ms = -1;
    if (deadline_ns >= 0) {
      const std::int64_t left = deadline_ns - monotonic_ns();
      if (left <= 0) return wait_end::timed_out;
      timeout_ms = static_cast<int>(std::min<std::int64_t>((left + 999999) / 1000000, 1 << 30));
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {caller_wake_, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout_ms);
    if (n < 0 && errno != EINTR) {
      fail_all();
      return wait_end::done;
    }
    if (n <= 0) continue;
    if (fds[1].revents) {
      drain_fd(caller_wake_);
      if (take_woken(call) && stop_signalled(stop)) return wait_end::stopped;
    }
    if (fds[0].revents && !frames_.pull()) {
      fail_all();
      return wait_end::done;
    }
  }
}

void client_connection::release_caller_role(const pending_call& call) {
  std::lock_guard<std::mutex> guard(pending_lock_);
  if (closed_) {
    role_ = role::none;
    signal_fd(reader_wake_);  // the reader ends
    return;
  }
  // The caller's own call, still pending after a time-out or a stop, is its own to cancel or wait for.
  const std::size_t others = pending_.size() - pending_.count(call.id);
  if (others == 0 && !hangup_) {
    role_ = role::none;
    return;
  }
  // Calls still wait (or the end of the connection is to be read): the reader reads on, starting with
  // what this caller kept.
  give_to_reader();
  signal_fd(reader_wake_);
}

wait_end client_connection::wait_signalled_by_reader(pending_call& call, HANDLE stop, std::int64_t deadline_ns) {
  std::unique_lock<std::mutex> guard(call.lock);
  for (;;) {
    if (call.done) return wait_end::done;
    if (std::exchange(call.woken, false)) {
      guard.unlock();
      const bool stopped = stop_signalled(stop);
      guard.lock();
      if (stopped) return call.done ? wait_end::done : wait_end::stopped;
      continue;
    }
    if (deadline_ns < 0) {
      call.done_signal.wait(guard);
      continue;
    }
    const std::int64_t left = deadline_ns - monotonic_ns();
    if (left <= 0) return wait_end::timed_out;
    call.done_signal.wait_for(guard, std::chrono::nanoseconds(left));
  }
}

void client_connection::read_loop() {
  std::vector<std::uint8_t> body;
  for (;;) {
    bool reads = false;
    bool to_end = false;
    {
      std::lock_guard<std::mutex> guard(pending_lock_);
      if (closed_) return;
      reads = role_ == role::reader;
      to_end = hangup_;
    }
    if (reads && (to_end || frames_.ready())) {
      if (!frames_.read(body) || !deliver(body)) {
        fail_all();
        return;
      }
      std::lock_guard<std::mutex> guard(pending_lock_);
      if (pending_.empty() && !hangup_) take_from_reader();
      continue;
    }
    epoll_event events[2];
    const int n = ::epoll_wait(watch_, events, 2, -1);
    if (n < 0 && errno != EINTR) {
      fail_all();
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == reader_wake_) {
        drain_fd(reader_wake_);
        continue;
      }
      if (events[i].events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) {
        // The end comes: read to it, by this thread unless a caller reads (it hands the reading on).
        std::lock_guard<std::mutex> guard(pending_lock_);
        hangup_ = true;
        ::epoll_ctl(watch_, EPOLL_CTL_DEL, fd_, nullptr);
        if (role_ == role::none) role_ = role::reader;
      } else if (reads && !frames_.pull()) {
        fail_all();
        return;
      }
    }
  }
}

void client_connection::fail_all() {
  std::map<std::uint64_t, std::shared_ptr<pending_call>> calls;
  {
    std::lock_guard<std::mutex> guard(pending_lock_);
    closed_ = true;
    calls.swap(pending_);
  }
  for (auto& [id, call] : calls) {
    std::lock_guard<std::mutex> guard(call->lock);
    if (call->done) continue;
    call->status = RPC_S_CALL_FAILED;
    call->done = true;
    if (call->event) SetEvent(call->event);
    call->done_signal.notify_all();
  }
}

void wait_signalled(pending_call& call) {
  while (call.signalling.load(std::memory_order_acquire)) call.signalling.wait(true, std::memory_order_acquire);
}

void wake_waits_on(HANDLE stop) {
  std::vector<std::shared_ptr<client_connection>> connections;
  {
    std::lock_guard<std::mutex> guard(g_stop_waits_lock);
    for (stop_wait* wait : g_stop_waits) {
      if (wait->stop != stop) continue;
      {
        std::lock_guard<std::mutex> call_guard(wait->call->lock);
        wait->call->woken = true;
      }
      wait->call->done_signal.notify_all();
      if (auto connection = wait->connection.lock()) connections.push_back(std::move(connection));
    }
  }
  for (const auto& connection : connections) connection->interrupt_reading_caller();
}

}  // namespace plx::platform::detail::rpc
