// The watch over server connections whose reading thread is running a call: one thread of the runtime
// waits on all of them (epoll, one-shot) and, when a connection's next frame arrives before its thread is
// back, has a thread of the pool read it. A thread back from its call first takes its reading back, so a
// connection whose calls follow one another is read and served by one thread without waking another.
#include <sys/epoll.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "platform/rpc/detail/rpc_runtime.h"

namespace plx::platform::detail::rpc {

namespace {

struct watch_state {
  std::once_flag started;
  int epoll = -1;
  std::mutex lock;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::weak_ptr<server_connection>> watched;  // by id, under lock
};

watch_state& watch() {
  static auto* w = new watch_state;
  return *w;
}

void watch_loop(int epoll) {
  epoll_event events[16];
  for (;;) {
    const int n = ::epoll_wait(epoll, events, 16, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i) {
      std::shared_ptr<server_connection> connection;
      {
        watch_state& w = watch();
        std::lock_guard<std::mutex> guard(w.lock);
        const auto found = w.watched.find(events[i].data.u64);
        if (found != w.watched.end()) connection = found->second.lock();
      }
      int expected = server_connection::k_watched;
      // Back in time, its own thread reads on: a stale readiness is ignored.
      if (!connection || !connection->read_role.compare_exchange_strong(expected, server_connection::k_reading)) {
        continue;
      }
      run_on_pool([connection]() mutable { serve_connection(std::move(connection)); });
    }
  }
}

// The epoll descriptor with its thread, started once; -1 when the host refuses one.
int watcher() {
  watch_state& w = watch();
  std::call_once(w.started, [&w] {
    w.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (w.epoll >= 0) std::thread(watch_loop, w.epoll).detach();
  });
  return w.epoll;
}

}  // namespace

bool watch_while_serving(const std::shared_ptr<server_connection>& connection) {
  const int epoll = watcher();
  if (epoll < 0) return false;
  watch_state& w = watch();
  if (connection->watch_id == 0) {
    {
      std::lock_guard<std::mutex> guard(w.lock);
      connection->watch_id = w.next_id++;
      w.watched[connection->watch_id] = connection;
    }
    epoll_event event{};
    event.events = 0;
    event.data.u64 = connection->watch_id;
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, connection->fd, &event) != 0) {
      forget_watch(*connection);
      return false;
    }
  }
  connection->read_role.store(server_connection::k_watched);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.u64 = connection->watch_id;
  if (::epoll_ctl(epoll, EPOLL_CTL_MOD, connection->fd, &event) != 0) {
    int expected = server_connection::k_watched;
    // The watch cannot be armed: taken back at once unless the watcher has it already.
    return !connection->read_role.compare_exchange_strong(expected, server_connection::k_reading);
  }
  return true;
}

bool claim_reading_back(server_connection& connection) {
  int expected = server_connection::k_watched;
  return connection.read_role.compare_exchange_strong(expected, server_connection::k_reading);
}

void disarm_watch(server_connection& connection) {
  // So that the next frame, which this thread reads, does not wake the watch for nothing.
  epoll_event event{};
  event.data.u64 = connection.watch_id;
  ::epoll_ctl(watch().epoll, EPOLL_CTL_MOD, connection.fd, &event);
}

bool take_back_reading(server_connection& connection) {
  if (!claim_reading_back(connection)) return false;
  disarm_watch(connection);
  return true;
}

void forget_watch(server_connection& connection) {
  if (connection.watch_id == 0) return;
  watch_state& w = watch();
  std::lock_guard<std::mutex> guard(w.lock);
  w.watched.erase(connection.watch_id);
}

}  // namespace plx::platform::detail::rpc
