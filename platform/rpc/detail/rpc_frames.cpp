// Frames of the local RPC runtime and their socket I/O, the endpoint sockets of the machine, and the
// runtime's thread pool.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <deque>
#include <filesystem>

#include <openssl/evp.h>

#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail::rpc {

namespace {

// Turns calls, replies and cancels into byte frames and back, and carries them over local stream
// sockets. Each frame is a four-byte little-endian length followed by a body whose first byte is
// its kind. The encoders return complete frames for write_all; frame_reader cuts the incoming
// stream into bodies, which the decoders then check and split. Endpoint names lead to sockets in
// the machine's rpc folder through a digest of the name. Work handed to the pool runs on detached
// threads that share one locked queue.
void put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// The width of T decides how many bytes go out, so changing a field's type changes the frame
// format. A 16-bit 0x0102 is written as 02 01 on every host.
template <class T>
void put_le(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <class T>
T get_le(const std::uint8_t* p) {
  T value = 0;
  // The byte is widened to T before the shift; as an int it could not be shifted by the 56 bits a
  // 64-bit value needs.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
  return value;
}

void put_uuid(std::vector<std::uint8_t>& out, const GUID& uuid) {
  put_le(out, uuid.Data1);
  put_le(out, uuid.Data2);
  put_le(out, uuid.Data3);
  put(out, uuid.Data4, 8);
}

GUID get_uuid(const std::uint8_t* p) {
  GUID uuid{};
  uuid.Data1 = get_le<std::uint32_t>(p);
  uuid.Data2 = get_le<std::uint16_t>(p + 4);
  uuid.Data3 = get_le<std::uint16_t>(p + 6);
  std::memcpy(uuid.Data4, p + 8, 8);
  return uuid;
}

// In order: kind, call id, interface uuid, major, minor, procedure, object uuid, 49 bytes in all.
// encode_call and the offsets in decode_call must change together with this sum.
constexpr std::size_t k_call_header = 1 + 8 + 16 + 2 + 2 + 4 + 16;
constexpr std::size_t k_reply_header = 1 + 8 + 4;
constexpr std::size_t k_cancel_size = 1 + 8;

// A frame is built in place behind room for its length, which is written once the body is complete.
std::vector<std::uint8_t> frame_with_room(std::size_t body_size) {
  std::vector<std::uint8_t> out;
  out.reserve(4 + body_size);
  out.resize(4);
  return out;
}

// Expects the four spare bytes from frame_with_room at the front. The length leaves itself out: a
// cancel has a 9-byte body, so its frame is 13 bytes and starts 09 00 00 00.
std::vector<std::uint8_t> framed(std::vector<std::uint8_t> out) {
  const auto length = static_cast<std::uint32_t>(out.size() - 4);
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (8 * i));
  return out;
}

// Waits until the socket has data, its end or an error. Readers wait here rather than in a recv that
// blocks: the kernel wakes a socket's sleepers each time the peer takes in what this side sent (its write
// space), which wakes a blocked recv for nothing, a switch to the reading thread and back per message;
// a poll for input sleeps through those wakes.
bool wait_readable(int fd) {
  pollfd in{fd, POLLIN, 0};
  while (::poll(&in, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Fills the whole range or fails; on false, part of it may already have been overwritten.
bool read_exact(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_readable(fd)) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_call(const call_frame& call, const std::vector<std::uint8_t>& arguments) {
  std::vector<std::uint8_t> body = frame_with_room(k_call_header + arguments.size());
  body.push_back(k_frame_call);
  put_le(body, call.call_id);
  put_uuid(body, call.interface_uuid);
  put_le(body, call.major);
  put_le(body, call.minor);
  put_le(body, call.procedure);
  put_uuid(body, call.object);
  put(body, arguments.data(), arguments.size());
  return framed(std::move(body));
}

std::vector<std::uint8_t> encode_reply(std::uint64_t call_id, std::uint32_t status, const std::uint8_t* data,
                                       std::size_t size) {
  std::vector<std::uint8_t> body = frame_with_room(k_reply_header + size);
  body.push_back(k_frame_reply);
  put_le(body, call_id);
  put_le(body, status);
  if (size) put(body, data, size);
  return framed(std::move(body));
}

std::vector<std::uint8_t> encode_cancel(std::uint64_t call_id) {
  std::vector<std::uint8_t> body = frame_with_room(k_cancel_size);
  body.push_back(k_frame_cancel);
  put_le(body, call_id);
  return framed(std::move(body));
}

// A cancel has no variable part, so its size must match exactly; calls and replies only have a
// minimum.
bool decode_cancel(const std::vector<std::uint8_t>& body, std::uint64_t& call_id) {
  if (body.size() != k_cancel_size || body[0] != k_frame_cancel) return false;
  call_id = get_le<std::uint64_t>(body.data() + 1);
  return true;
}

// The arguments are not copied: out points into body, which must stay alive and unchanged while
// the frame is used. A 60-byte body leaves 11 bytes of arguments after the header.
bool decode_call(const std::vector<std::uint8_t>& body, call_frame& out) {
  if (body.size() < k_call_header || body[0] != k_frame_call) return false;
  const std::uint8_t* p = body.data() + 1;
  out.call_id = get_le<std::uint64_t>(p);
  out.interface_uuid = get_uuid(p + 8);
  out.major = get_le<std::uint16_t>(p + 24);
  out.minor = get_le<std::uint16_t>(p + 26);
  out.procedure = get_le<std::uint32_t>(p + 28);
  out.object = get_uuid(p + 32);
  out.arguments = body.data() + k_call_header;
  out.argument_size = body.size() - k_call_header;
  return true;
}

bool decode_reply(const std::vector<std::uint8_t>& body, reply_frame& out) {
  if (body.size() < k_reply_header || body[0] != k_frame_reply) return false;
  out.call_id = get_le<std::uint64_t>(body.data() + 1);
  out.status = get_le<std::uint32_t>(body.data() + 9);
  out.body = body.data() + k_reply_header;
  out.body_size = body.size() - k_reply_header;
  return true;
}

// Moves the unread bytes to the front so that the free space is one piece at the end, and
// allocates the buffer on first use. False means that it is full of unread bytes.
bool frame_reader::make_room() {
  if (start_ == end_) {
    start_ = end_ = 0;
  } else if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buffer_.empty()) buffer_.resize(k_buffer);
  return end_ < buffer_.size();
}

bool frame_reader::fill(int flags) {
  if (!make_room()) return true;  // full: read() takes the rest of its frame from the socket
  if (!(flags & MSG_DONTWAIT)) {
    // A blocking fill first tries the socket for a short while, then sleeps in poll; a
    // non-blocking one goes straight to a single receive.
    const int got = may_try() ? receive_until(monotonic_ns() + k_next_frame_spin_ns) : 0;
    if (got != 0) return got > 0;
    // A reader that waits that long mostly waits for a message still to come.
    if (!wait_readable(fd_)) return false;
  }
  return receive(flags) >= 0;
}

// Gives 1 for new bytes, 0 when a non-blocking try finds none yet, and -1 for the end or an error.
// Callers make room first, because a recv into zero bytes returns 0 and would look like the end.
int frame_reader::receive(int flags) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, flags);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return 1;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

int frame_reader::receive_until(std::int64_t until_ns) {
  return try_until(tries_, until_ns, [this] { return receive(MSG_DONTWAIT); });
}

bool frame_reader::may_try() { return tries_.may_try(); }

bool frame_reader::pull_until(std::int64_t until_ns) {
  return !make_room() || receive_until(until_ns) >= 0;
}

bool frame_reader::pull() { return fill(MSG_DONTWAIT); }

// Tells whether read() can start without filling the buffer first. An oversized length counts, so
// that read() gets to reject it, and so does a full buffer, whose frame may be longer than the
// buffer; read() may then still wait for the rest. With a 9-byte body, 13 kept bytes are ready and
// 12 are not.
bool frame_reader::ready() const {
  const std::size_t kept = end_ - start_;
  if (kept < 4) return false;
  const auto length = get_le<std::uint32_t>(buffer_.data() + start_);
  return length > k_max_frame || kept - 4 >= length || kept == buffer_.size();
}

// Blocks until one whole body has been read. After false the position in the stream is lost, so
// the connection cannot be read further.
bool frame_reader::read(std::vector<std::uint8_t>& body) {
  while (end_ - start_ < 4) {
    if (!fill()) return false;
  }
  const auto length = get_le<std::uint32_t>(buffer_.data() + start_);
  start_ += 4;
  if (length > k_max_frame) return false;
  const std::size_t buffered = std::min<std::size_t>(length, end_ - start_);
  body.assign(buffer_.data() + start_, buffer_.data() + start_ + buffered);
  start_ += buffered;
  // The rest straight from the socket, growing with the data that arrives, never to the announced length
  // up front.
  constexpr std::size_t k_chunk = 64 * 1024;
  while (body.size() < length) {
    // With a length of 150000 and 20000 bytes buffered, the steps are 65536 and 64464.
    const std::size_t step = std::min<std::size_t>(k_chunk, length - body.size());
    const std::size_t at = body.size();
    body.resize(at + step);
    if (!read_exact(fd_, body.data() + at, step)) return false;
  }
  return true;
}

// send may take only part of the bytes, hence the loop. A failure can leave half a frame on the
// socket, and writers sharing a socket must take turns or their frames would mix.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE instead of an error.
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool is_nil(const GUID& uuid) {
  static const GUID nil{};
  return same_uuid(uuid, nil);
}

// The fields of a GUID fill its 16 bytes without padding, so comparing bytes compares values.
bool same_uuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

std::wstring uuid_text(const GUID& u) {
  wchar_t text[40];
  std::swprintf(text, 40, L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.Data1, u.Data2, u.Data3,
                u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3], u.Data4[4], u.Data4[5], u.Data4[6], u.Data4[7]);
  return text;
}

// Reads the form uuid_text writes, with hex digits in either case and no braces. out is assigned
// only once the whole text has parsed.
bool parse_uuid(std::wstring_view text, GUID& out) {
  if (text.size() != 36 || text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-') return false;
  auto hex = [&](std::size_t at, std::size_t count, std::uint64_t& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      const wchar_t c = text[i];
      int digit;
      if (c >= L'0' && c <= L'9') digit = c - L'0';
      else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
      else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
      else return false;
      value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return true;
  };
  GUID u{};
  std::uint64_t v = 0;
  if (!hex(0, 8, v)) return false;
  u.Data1 = static_cast<std::uint32_t>(v);
  if (!hex(9, 4, v)) return false;
  u.Data2 = static_cast<std::uint16_t>(v);
  if (!hex(14, 4, v)) return false;
  u.Data3 = static_cast<std::uint16_t>(v);
  // Where each byte's two digits start; the jump from 21 to 24 skips the last dash.
  const std::size_t at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!hex(at[i], 2, v)) return false;
    u.Data4[i] = static_cast<std::uint8_t>(v);
  }
  out = u;
  return true;
}

int open_rpc_folder() {
  // The result of mkdir is not looked at, since the folder usually exists already; the open below
  // decides. The caller closes the descriptor.
  const std::filesystem::path folder = current_machine().root() / "rpc";
  ::mkdir(folder.c_str(), 0700);
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string endpoint_key(std::wstring_view endpoint) {
  // Endpoint names are case-insensitive; a digest keeps the socket name short whatever the name.
  const std::string name = to_utf8(upcase(endpoint));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(name.data(), name.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string key;
  // Half of the digest is used, giving 32 hex digits.
  for (unsigned i = 0; i < 16; ++i) {
    key += hex[digest[i] >> 4];
    key += hex[digest[i] & 15];
  }
  return key;
}

// Going through the open descriptor keeps the path short however deep the machine's root lies. It
// is valid only while folder stays open.
std::string folder_path(int folder, const std::string& file) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + file;
}

// Returns a connected socket that the caller must close, or -1.
int connect_endpoint(std::wstring_view endpoint) {
  if (endpoint.empty()) return -1;
  const int folder = open_rpc_folder();
  if (folder < 0) return -1;
  const std::string path = folder_path(folder, endpoint_key(endpoint) + ".sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path fits sun_path's 108 bytes: with descriptor 7 it takes 53 characters and a
    // terminator.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd);
      ::close(folder);
      return -1;
    }
  }
  ::close(folder);
  return fd;
}

namespace {

struct pool_state {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> work;
  std::size_t idle = 0;
};

// Never destroyed, because the detached threads may still use it while the process exits.
pool_state& pool() {
  static auto* p = new pool_state;
  return *p;
}

void pool_thread() {
  pool_state& p = pool();
  std::unique_lock<std::mutex> guard(p.lock);
  for (;;) {
    ++p.idle;
    // The condition is checked before sleeping, so a new thread finds the work it was started for
    // without a notification.
    p.wake.wait(guard, [&] { return !p.work.empty(); });
    --p.idle;
    std::function<void()> next = std::move(p.work.front());
    p.work.pop_front();
    guard.unlock();
    next();
    // Drops what the work captured before the lock is taken again; a destructor run under the lock
    // that called run_on_pool would deadlock.
    next = nullptr;
    guard.lock();
  }
}

}  // namespace

void run_on_pool(std::function<void()> work) {
  pool_state& p = pool();
  {
    std::lock_guard<std::mutex> guard(p.lock);
    p.work.push_back(std::move(work));
    // A notified thread counts as idle until it has the lock again, so the queue's length is
    // compared, not just idle with zero. With one idle thread and one item still queued, a second
    // item makes 2 > 1 and starts a thread, so it need not wait for the first to finish.
    if (p.work.size() > p.idle) {
      std::thread(pool_thread).detach();
      return;
    }
  }
  // Woken outside the lock, so that the idle thread does not wake only to wait for it.
  p.wake.notify_one();
}

}  // namespace plx::platform::detail::rpc
