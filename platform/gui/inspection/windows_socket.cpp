// The windows socket: its listener, the checked reading of request frames, and asking another process.
#include "platform/gui/inspection/windows_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/gui/detail/message_queues.h"
#include "platform/machine/machine.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/processes.h"

namespace plx::platform::detail {

namespace {

namespace fs = std::filesystem;

// Carries window requests between processes over Unix stream sockets, one request and one answer
// per connection. The serving side binds a socket named after its pid and start time, and its
// accept loop hands each connection to a detached thread that reads a frame, has it answered and
// writes the reply. The asking side builds the same name from the target's pid and start time,
// connects, sends and reads under a receive limit. Both sides read through the same bounded frame
// reader, so a length in a header is checked before memory is taken for the body.
fs::path windows_folder() { return current_machine().root() / "windows"; }

// The start time keeps a reused pid from naming an earlier process's socket: pid 412 started at
// 98765 gives "412-98765".
std::string process_stem(DWORD pid, std::uint64_t start) { return std::to_string(pid) + "-" + std::to_string(start); }

// Sockets are reached through the folder's descriptor: machine roots can be longer than a socket path may be.
std::string socket_path(int folder, const std::string& stem) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + stem + ".sock";
}

// The structure starts zeroed and the copy stops one byte short of sun_path's end, so the path is
// always terminated.
sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof(address.sun_path) - 1));
  return address;
}

// A stream may deliver a frame in pieces, so reading goes on until size bytes are in. End of
// stream, an error and an expired receive limit all give false; a size of 0 succeeds without
// reading, as an empty body needs.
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

// MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE could
// end the whole process.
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

// A frame's header and body, the body no longer than `max_body`: read only once the header allows it.
std::optional<std::pair<frame_header, std::vector<std::uint8_t>>> read_frame(int fd, std::size_t max_body) {
  std::uint8_t head[k_frame_header_size];
  if (!read_all(fd, head, sizeof(head))) return std::nullopt;
  const std::optional<frame_header> header = decode_header(head, sizeof(head), max_body);
  if (!header) return std::nullopt;
  std::vector<std::uint8_t> body(header->length);
  if (!read_all(fd, body.data(), body.size())) return std::nullopt;
  return std::make_pair(*header, std::move(body));
}

// The pid comes from the kernel's record of the connection, not from the frame, so the sender
// cannot choose the session it is counted in.
std::optional<DWORD> peer_session(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return std::nullopt;
  DWORD session = 0;
  if (!ProcessIdToSessionId(static_cast<DWORD>(peer.pid), &session)) return std::nullopt;
  return session;
}

void serve(int fd) {
  const auto frame = read_frame(fd, max_request_body());
  const std::optional<window_request> request =
      frame ? decode_request_body(frame->first.kind, frame->second.data(), frame->second.size()) : std::nullopt;
  if (request) {
    const window_answer answer = answer_request(*request, peer_session(fd));
    const std::vector<std::uint8_t> bytes = encode_answer(request->kind, answer);
    write_all(fd, bytes.data(), bytes.size());
  }
  ::close(fd);  // a malformed frame ends here, unanswered
  // Reached for malformed frames too, since no path above returns early.
  retire_calling_thread_queue();
}

// A detached thread per connection keeps a slow peer from holding up the next accept.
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

}  // namespace

// Listeners are remembered by machine root, so a process that moves to another machine gets one
// there too. A failure leaves the root unrecorded, and the next call tries again.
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
  // A socket file already present under this name would make bind fail, so it is removed first.
  const std::string stem = process_stem(GetCurrentProcessId(), self_start_ticks());
  ::unlinkat(folder, (stem + ".sock").c_str(), 0);
  // The address leads through the folder's descriptor, which therefore has to stay open until bind
  // is done.
  const sockaddr_un address = socket_address(socket_path(folder, stem));
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

std::optional<window_answer> ask_process(DWORD pid, std::uint64_t start, const window_request& request,
                                         DWORD machine_milliseconds, std::uint64_t max_pixels) {
  const int folder = ::open(windows_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return std::nullopt;
  const sockaddr_un address = socket_address(socket_path(folder, process_stem(pid, start)));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::optional<window_answer> answer;
  if (fd >= 0) {
    // The limit is in machine time; the host's clock runs time_scale times slower.
    const double scale = std::max(1e-6, current_machine().profile().time_scale);
    // 10000 machine milliseconds at a scale of 2 become 5,000,000 microseconds, 5 host seconds.
    // The floor of 1 matters because a zero timeval means no limit at all.
    const auto micros = static_cast<long long>(std::max(1.0, machine_milliseconds * 1000.0 / scale));
    timeval limit{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    const std::vector<std::uint8_t> bytes = encode_request(request);
    if (rc == 0 && write_all(fd, bytes.data(), bytes.size())) {
      // The pixel bound is used twice: here it caps the body's size before reading, and the
      // decoding below gets it again.
      const auto frame = read_frame(fd, max_answer_body(max_pixels));
      // An answer of a different kind from the request counts as no answer.
      if (frame && frame->first.kind == request.kind) {
        answer = decode_answer_body(frame->second.data(), frame->second.size(), max_pixels);
      }
    }
    ::close(fd);
  }
  ::close(folder);
  return answer;
}

}  // namespace plx::platform::detail
