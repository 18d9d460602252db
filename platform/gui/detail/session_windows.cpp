// Publication of this process's windows to the machine and the socket that carries other processes' messages
// to them. A window file is <pid>-<start>-<handle>.json: {"handle", "pid", "start", "thread", "session", "class",
// "title", "block_reason" (only while one is registered)}, texts UTF-8, replaced whole by a rename. A process's
// socket is <pid>-<start>.sock; each connection carries one request and its answer.
#include "platform/gui/detail/session_windows.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/objects/detail/kernel_region.h"
#include "platform/gui/detail/window_table.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/base/wide.h"
#include "platform/gui/messages/window_messages.h"

namespace plx::platform::detail {

namespace {

namespace fs = std::filesystem;

constexpr std::uintptr_t k_first_remote = 0x00400004;
constexpr std::uintptr_t k_remote_step = 0x10;
// A process that has not answered a sent message by then is taken as hung; its window does not refuse.
constexpr int k_answer_seconds = 30;

struct wire_request {
  std::uint32_t send;
  std::uint32_t message;
  std::uint64_t handle;
  std::uint64_t wparam;
  std::int64_t lparam;
};

struct wire_answer {
  std::uint32_t delivered;
  std::int64_t result;
};

fs::path windows_folder() { return current_machine().root() / "windows"; }

std::string process_stem(DWORD pid, std::uint64_t start) { return std::to_string(pid) + "-" + std::to_string(start); }

std::string handle_text(HWND handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

// Sockets are reached through the folder's descriptor: machine roots can be longer than a socket path may be.
std::string socket_path(int folder, const std::string& stem) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + stem + ".sock";
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size) {
    const ssize_t got = ::read(fd, p, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t put = ::send(fd, p, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

void serve(int fd) {
  wire_request request{};
  if (read_all(fd, &request, sizeof(request))) {
    const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request.handle));
    wire_answer answer{};
    if (find_created_window(window)) {
      if (request.send) {
        answer.result = SendMessageW(window, request.message, request.wparam, request.lparam);
        answer.delivered = 1;
      } else {
        answer.delivered = PostMessageW(window, request.message, request.wparam, request.lparam) ? 1 : 0;
      }
    }
    write_all(fd, &answer, sizeof(answer));
  }
  ::close(fd);
}

void accept_loop(int listen_fd) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      return;
    }
    std::thread(serve, fd).detach();
  }
}

// Starts this process's listener on the current machine once.
void ensure_listening() {
  static std::mutex lock;
  static std::set<std::string> listening;
  const std::string root = current_machine().root().string();
  std::lock_guard<std::mutex> guard(lock);
  if (listening.count(root)) return;
  std::error_code ec;
  fs::create_directories(windows_folder(), ec);
  const int folder = ::open(windows_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const std::string stem = process_stem(GetCurrentProcessId(), self_start_ticks());
  ::unlinkat(folder, (stem + ".sock").c_str(), 0);
  const std::string path = socket_path(folder, stem);
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof(address.sun_path) - 1));
  const bool ok = listen_fd >= 0 && ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                  ::listen(listen_fd, 64) == 0;
  ::close(folder);
  if (!ok) {
    if (listen_fd >= 0) ::close(listen_fd);
    return;
  }
  listening.insert(root);
  std::thread(accept_loop, listen_fd).detach();
}

fs::path window_file(HWND window) {
  return windows_folder() /
         (process_stem(GetCurrentProcessId(), self_start_ticks()) + "-" + handle_text(window) + ".json");
}

struct remote_table {
  std::mutex lock;
  std::map<std::tuple<DWORD, std::uint64_t, std::uintptr_t>, std::uintptr_t> by_owner;
  std::map<std::uintptr_t, session_window> by_handle;
  std::uintptr_t next = k_first_remote;
};

remote_table& remotes() {
  static auto* t = new remote_table;
  return *t;
}

// Gives the window its handle in this process, the same for as long as this process runs.
void name_here(session_window& w) {
  remote_table& t = remotes();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto key = std::make_tuple(w.pid, w.start, reinterpret_cast<std::uintptr_t>(w.owner_handle));
  auto it = t.by_owner.find(key);
  if (it == t.by_owner.end()) {
    it = t.by_owner.emplace(key, t.next).first;
    t.next += k_remote_step;
  }
  w.handle = reinterpret_cast<HWND>(it->second);
  t.by_handle[it->second] = w;
}

std::optional<session_window> read_window_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  if (!in || !Json::parseFromStream(b, in, &v, &errors) || !v.isObject()) return std::nullopt;
  session_window w;
  w.pid = v["pid"].asUInt();
  w.start = v["start"].asUInt64();
  w.owner_handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v["handle"].asUInt64()));
  w.thread = v["thread"].asUInt();
  w.session = v["session"].asUInt();
  w.class_name = from_utf8(v["class"].asString());
  w.title = from_utf8(v["title"].asString());
  if (v.isMember("block_reason")) w.block_reason = from_utf8(v["block_reason"].asString());
  return w;
}

DWORD own_session() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

}  // namespace

void publish_window(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || w->parent) return;  // other processes see top-level windows only
  ensure_listening();
  Json::Value v;
  v["handle"] = static_cast<Json::UInt64>(reinterpret_cast<std::uintptr_t>(window));
  v["pid"] = static_cast<Json::UInt>(GetCurrentProcessId());
  v["start"] = static_cast<Json::UInt64>(self_start_ticks());
  v["thread"] = static_cast<Json::UInt>(w->thread);
  v["session"] = static_cast<Json::UInt>(own_session());
  v["class"] = to_utf8(w->class_name);
  v["title"] = to_utf8(w->title);
  if (w->block_reason) v["block_reason"] = to_utf8(*w->block_reason);
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  const fs::path file = window_file(window);
  fs::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc | std::ios::binary);
    out << Json::writeString(b, v);
    if (!out) return;
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
}

void unpublish_window(HWND window) {
  std::error_code ec;
  fs::remove(window_file(window), ec);
}

std::vector<session_window> session_windows() {
  std::vector<session_window> out;
  const DWORD self = GetCurrentProcessId();
  const std::uint64_t self_start = self_start_ticks();
  const DWORD session = own_session();
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(windows_folder(), ec)) {
    if (e.path().extension() != ".json") continue;
    std::optional<session_window> w = read_window_file(e.path());
    if (!w || w->session != session) continue;
    if (w->pid == self && w->start == self_start) {
      if (!find_created_window(w->owner_handle)) continue;
      w->handle = w->owner_handle;
    } else {
      if (!process_alive(static_cast<std::int32_t>(w->pid), w->start)) {
        fs::remove(e.path(), ec);  // its process died without unpublishing
        continue;
      }
      name_here(*w);
    }
    out.push_back(std::move(*w));
  }
  return out;
}

std::optional<session_window> remote_window(HWND handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < k_first_remote || (value - k_first_remote) % k_remote_step != 0) return std::nullopt;
  remote_table& t = remotes();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.by_handle.find(value);
  if (it == t.by_handle.end()) return std::nullopt;
  return it->second;
}

bool deliver_to_remote(const session_window& window, bool send, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result) {
  if (!process_alive(static_cast<std::int32_t>(window.pid), window.start)) return false;
  const int folder = ::open(windows_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const std::string path = socket_path(folder, process_stem(window.pid, window.start));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool delivered = false;
  if (fd >= 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof(address.sun_path) - 1));
    timeval limit{k_answer_seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    wire_request request{send ? 1u : 0u, message, reinterpret_cast<std::uintptr_t>(window.owner_handle), wparam,
                         static_cast<std::int64_t>(lparam)};
    wire_answer answer{};
    if (rc == 0 && write_all(fd, &request, sizeof(request)) && read_all(fd, &answer, sizeof(answer)) &&
        answer.delivered) {
      delivered = true;
      if (result) *result = static_cast<LRESULT>(answer.result);
    }
    ::close(fd);
  }
  ::close(folder);
  return delivered;
}

}  // namespace plx::platform::detail
