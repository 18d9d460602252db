// The inside of the local RPC runtime: frames and their socket I/O, the endpoint sockets in the machine
// root, binding handles, client connections with their pending calls, and the server's connections with
// their context handles.
//
// Thread safety: connections and pending calls carry their own locks; the server tables are under
// `server_tables().lock`.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/objects/detail/bounded_tries.h"
#include "platform/rpc/rpc.h"

namespace plx::platform::detail {
struct token_identity;
}  // namespace plx::platform::detail

namespace plx::platform::detail::rpc {

using plx::platform::rpc::context_rundown;
using plx::platform::rpc::context_wire;
using plx::platform::rpc::wire_reader;
using plx::platform::rpc::wire_writer;

// Frames: u32 length of what follows, then the body.
constexpr std::uint8_t k_frame_call = 1;
constexpr std::uint8_t k_frame_reply = 2;
// The client cancelled a call: the server's RpcServerTestCancel answers so from then on.
constexpr std::uint8_t k_frame_cancel = 3;
// The largest body accepted; a longer announced length closes the connection.
constexpr std::uint32_t k_max_frame = 512u * 1024 * 1024;

struct call_frame {
  std::uint64_t call_id = 0;
  GUID interface_uuid{};
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint32_t procedure = 0;
  GUID object{};
  const std::uint8_t* arguments = nullptr;
  std::size_t argument_size = 0;
};

struct reply_frame {
  std::uint64_t call_id = 0;
  std::uint32_t status = 0;
  const std::uint8_t* body = nullptr;
  std::size_t body_size = 0;
};

std::vector<std::uint8_t> encode_call(const call_frame& call, const std::vector<std::uint8_t>& arguments);
std::vector<std::uint8_t> encode_reply(std::uint64_t call_id, std::uint32_t status, const std::uint8_t* body,
                                       std::size_t size);
std::vector<std::uint8_t> encode_cancel(std::uint64_t call_id);
// False for a body that is no frame of the kind.
bool decode_call(const std::vector<std::uint8_t>& body, call_frame& out);
bool decode_cancel(const std::vector<std::uint8_t>& body, std::uint64_t& call_id);
bool decode_reply(const std::vector<std::uint8_t>& body, reply_frame& out);

// How long a reader tries its socket before it sleeps (CLOCK_MONOTONIC nanoseconds): a thread that sleeps
// is woken on another processor at a cost of several times a call's own work, while the peer's next call
// (a server's reader) or the reply to a call (a caller) mostly comes within these. Bounded, they cost a
// call that comes later no more than that much processor time. On a host with no processor free a
// spinning thread holds the processor its peer waits for: tries that do not pay make the reader sleep at
// once for a while (frame_reader::may_try, try_budget).
constexpr std::int64_t k_next_frame_spin_ns = 50'000;
constexpr std::int64_t k_reply_spin_ns = 100'000;

// The frames of one stream socket, each read in one call where it has arrived whole: bytes that came past a
// frame are kept for the next. One thread reads at a time (the reading may pass from thread to thread).
class frame_reader {
 public:
  explicit frame_reader(int fd) : fd_(fd) {}
  // One frame body; false at the end of the stream, on an error or for an announced length over
  // k_max_frame. The body grows as the data arrives.
  bool read(std::vector<std::uint8_t>& body);
  // Whether read() finds its frame kept already (a frame longer than the buffer: its start), so that it
  // waits for no more than the rest of a frame that has begun.
  bool ready() const;
  // Keeps what has arrived without waiting; false at the end of the stream or on an error.
  bool pull();
  // Keeps what arrives before the CLOCK_MONOTONIC time `until_ns`, trying the socket without sleeping and
  // stopping at the first bytes; false at the end of the stream or on an error.
  bool pull_until(std::int64_t until_ns);
  // Whether this wait may try the socket first: after tries that did not pay (nothing came in time, or
  // the thread lost its processor meanwhile) a growing number of waits sleep at once.
  bool may_try();

 private:
  static constexpr std::size_t k_buffer = 16 * 1024;
  // Compacts the kept bytes to the start of the buffer; false when it is full.
  bool make_room();
  // Reads what has arrived after the bytes kept (unless MSG_DONTWAIT, trying for k_next_frame_spin_ns
  // before it sleeps where may_try()); false at the end of the stream or on an error.
  bool fill(int flags = 0);
  // One recv into the free room: 1 with bytes kept, 0 for none yet (MSG_DONTWAIT), -1 at the end or on an
  // error.
  int receive(int flags);
  // receive() tried until bytes come, the time passes or a try is held back (counted in tries_).
  int receive_until(std::int64_t until_ns);

  int fd_;
  std::vector<std::uint8_t> buffer_;  // allocated by the first read
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  try_budget tries_;
};
bool write_all(int fd, const std::vector<std::uint8_t>& bytes);

bool is_nil(const GUID& uuid);
bool same_uuid(const GUID& a, const GUID& b);
std::wstring uuid_text(const GUID& uuid);
// The 36-character form; false for anything else.
bool parse_uuid(std::wstring_view text, GUID& out);

// The folder of the machine's endpoint sockets (created on demand), opened; -1 on failure. The socket of an
// endpoint is "<key>.sock" in it, with "<key>.lock" held by the serving process.
int open_rpc_folder();
std::string endpoint_key(std::wstring_view endpoint);
// A path to a file of the folder that fits a socket address whatever the length of the machine root.
std::string folder_path(int folder, const std::string& file);
// A connected socket to the endpoint; -1 when nobody listens there.
int connect_endpoint(std::wstring_view endpoint);

// Binding handles start with a kind tag.
enum class binding_kind : std::uint32_t { client = 0x52504342, server = 0x52505342 };

class client_connection;

struct client_binding {
  binding_kind kind = binding_kind::client;
  std::wstring endpoint;
  GUID object{};
  std::mutex lock;
  std::shared_ptr<client_connection> connection;  // guarded by lock; opened by the first call
  // RpcBindingSetAuthInfoEx: the server learns the caller from the socket, so only the server's identity
  // that the client requires (mutual authentication) changes a call.
  unsigned long authn_level = RPC_C_AUTHN_LEVEL_DEFAULT;
  unsigned long authn_service = RPC_C_AUTHN_NONE;
  std::vector<BYTE> server_sid;  // guarded by lock; empty: any server
};

// Whether the process at the other end of the connected socket runs, in the machine's process table, with
// `sid` as its token's user.
bool served_as(int fd, const std::vector<BYTE>& sid);

// A call waiting for its reply.
struct pending_call {
  std::mutex lock;
  std::condition_variable done_signal;
  bool done = false;
  bool cancelled = false;
  // Set by wake_reply_waits: the waiter looks at its stop event again.
  bool woken = false;
  std::uint32_t status = 0;
  std::vector<std::uint8_t> body;
  HANDLE event = nullptr;  // asynchronous calls: set when done
  // The caller waits for the reply in client_connection::wait (synchronous calls, asynchronous ones
  // without notification); the others have the connection's reader thread read theirs.
  bool caller_reads = false;
  std::function<void(wire_reader&)> outputs;
  std::uint64_t id = 0;
  std::weak_ptr<client_connection> connection;
  // The reader sets `event` after letting go of `lock` (the woken caller takes it first thing); true from
  // `done` until then, and whoever owns the event waits for false before it may close it.
  std::atomic<bool> signalling{false};
};

// Returns once the reader no longer touches the call's event.
void wait_signalled(pending_call& call);

// CLOCK_MONOTONIC in nanoseconds, the clock of the deadlines of reply waits.
using detail::monotonic_ns;

enum class wait_end { done, stopped, timed_out };

// One connection to a server and its calls. One thread at a time reads the replies: a caller waiting in
// wait() while nobody else reads (its own reply then wakes it, not a thread that passes it on), else the
// connection's reader thread, which watches the socket for replies only while calls that no caller reads
// for are pending (and for the end of the connection always).
class client_connection : public std::enable_shared_from_this<client_connection> {
 public:
  // Throws std::system_error when the host gives no descriptors for the reader.
  explicit client_connection(int fd);
  ~client_connection();
  void start();
  // Registers the call and sends its frame; false (call failed) when the connection is closed.
  bool send(const std::shared_ptr<pending_call>& call, const std::vector<std::uint8_t>& frame);
  void forget(std::uint64_t id);
  // Tells the server that the client cancelled the call (best effort: a closed connection has no server).
  void send_cancel(std::uint64_t id);
  bool closed() const { return closed_.load(); }
  // Whether the server's end has gone, seen on the socket itself before the reader thread may have seen it.
  bool hung_up() const;
  // Waits until the call is done, `stop` (may be null) is signalled or the real-time `deadline_ns`
  // (CLOCK_MONOTONIC; negative: none) passes, reading the replies itself while no other thread does.
  wait_end wait(pending_call& call, HANDLE stop, std::int64_t deadline_ns);
  // Makes the caller that reads look at its call again (it was cancelled or its stop signalled).
  void interrupt_reading_caller();

 private:
  enum class role { none, reader, caller };
  // Under pending_lock_: the reader thread reads (its watch over the socket includes replies).
  void give_to_reader();
  void take_from_reader();
  // The caller's reading, with the role taken, and its release.
  wait_end read_for(pending_call& call, HANDLE stop, std::int64_t deadline_ns);
  void release_caller_role(const pending_call& call);
  // The wait of a caller while another thread reads.
  wait_end wait_signalled_by_reader(pending_call& call, HANDLE stop, std::int64_t deadline_ns);
  // Hands a reply to its call; false for a frame that is no reply.
  bool deliver(const std::vector<std::uint8_t>& body);
  void read_loop();
  void fail_all();

  int fd_;
  std::atomic<bool> closed_{false};
  std::mutex write_lock_;
  std::mutex pending_lock_;  // over pending_, role_, hangup_ and the watch's events
  std::map<std::uint64_t, std::shared_ptr<pending_call>> pending_;
  role role_ = role::none;
  bool hangup_ = false;      // the reader saw the end of the connection coming
  frame_reader frames_;      // by the holder of the role
  int watch_ = -1;           // the reader thread's epoll: the socket and reader_wake_
  int reader_wake_ = -1;     // eventfd: the reader thread looks at the role again
  int caller_wake_ = -1;     // eventfd: the reading caller looks at its call again
  std::thread reader_;
};

// Wakes the calls that wait for a reply with `stop` as their stop event (client_connection::wait): the
// runtime sees the event only when woken, so whoever signals it calls this next.
void wake_waits_on(HANDLE stop);

struct client_context_object {
  context_wire wire;
  GUID object{};
  // What RpcSsGetContextBinding hands out: its options govern the calls through the handle, and its
  // connection, first the one that opened the handle, is the handle's.
  client_binding binding;
};

// The connection of a binding, opened when needed; raises RPC_S_SERVER_UNAVAILABLE when nobody listens. A
// partial binding first takes its endpoint from the endpoint mapper by `spec`'s interface (raises
// EPT_S_NOT_REGISTERED when none is registered, or without `spec`).
std::shared_ptr<client_connection> binding_connection(client_binding& binding,
                                                      const RPC_CLIENT_INTERFACE* spec = nullptr);
// The endpoint of the first live registration of the interface (UUID and major version, minor version at
// least `minor`) for `object` (nil: any object); false when there is none.
bool mapped_endpoint(const GUID& interface_uuid, std::uint16_t major, std::uint16_t minor, const GUID& object,
                     std::wstring& endpoint);
client_binding* as_client_binding(RPC_BINDING_HANDLE binding);

// Server side.
struct interface_key {
  GUID uuid{};
  std::uint16_t major = 0;
  bool operator<(const interface_key& other) const;
};

struct server_context {
  void* value = nullptr;
  interface_key interface_id;
  GUID manager_type{};
  context_rundown rundown = nullptr;
};

struct server_call;

class server_connection {
 public:
  server_connection(int fd, std::wstring endpoint);
  ~server_connection();
  void reply(std::uint64_t call_id, std::uint32_t status, const std::uint8_t* body, std::size_t size);
  // Records the connecting process: its id and start time, and a descriptor that tells when it ends.
  void set_peer(std::int32_t pid);
  // Whether the connecting process still runs; asks the host's process record only without a descriptor.
  bool peer_running() const;

  const int fd;
  const std::wstring endpoint;
  frame_reader frames;  // by the thread reading the connection's next call
  // Who reads the next frame: the thread that read the last one, or the watch while that thread runs it.
  static constexpr int k_reading = 0;
  static constexpr int k_watched = 1;
  std::atomic<int> read_role{k_reading};
  std::uint64_t watch_id = 0;  // set by the reading thread when it is first watched
  std::int32_t peer_pid = 0;
  std::uint64_t peer_start = 0;
  int peer_pidfd = -1;
  std::mutex lock;  // over contexts and running
  std::map<std::array<std::uint8_t, 20>, server_context> contexts;
  // The calls read and not yet answered, by call id, for the client's cancels.
  std::map<std::uint64_t, std::shared_ptr<server_call>> running;
  // The caller's identity as last made, with the process record's token fields and the machine it was
  // made on (rpc_identity.cpp): the next call reuses it while both are the same.
  struct identity_memo {
    using token_fields = std::array<std::uint8_t, 108>;
    std::uint64_t machine = 0;
    token_fields token{};
    std::shared_ptr<const plx::platform::detail::token_identity> identity;
  };
  std::mutex identity_lock;  // over memo
  identity_memo memo;

 private:
  std::mutex write_lock_;
};

// The call a server thread runs.
struct server_call {
  binding_kind kind = binding_kind::server;
  std::shared_ptr<server_connection> connection;
  call_frame frame;
  std::vector<std::uint8_t> body;  // owns the frame's bytes
  interface_key interface_id;
  GUID manager_type{};
  bool replied = false;
  bool asynchronous = false;
  std::atomic<bool> cancelled{false};  // the client sent a cancel
  std::vector<std::uint8_t> results;
  // The caller's identity, looked up at the call's first inquiry and kept for the rest of it (null: the
  // caller had ended).
  bool caller_known = false;
  std::shared_ptr<const plx::platform::detail::token_identity> caller;
};

server_call* current_call();
// The call of a server binding handle (null: the current thread's call); null when it is none.
server_call* call_of(RPC_BINDING_HANDLE binding);
// Serves the connection until it ends (on threads of the pool: the thread that ran a call reads on unless
// the next frame came first and the watch gave it to another), then runs down its context handles.
void serve_connection(std::shared_ptr<server_connection> connection);
// Hands the reading of the connection to the watch while the reading thread runs a call, so that a frame
// that comes meanwhile is read by a thread of the pool; false when it cannot be watched (the thread then
// starts another reader itself).
bool watch_while_serving(const std::shared_ptr<server_connection>& connection);
// After the call: true when the thread reads on, false when the watch handed the reading on.
bool take_back_reading(server_connection& connection);
// The two steps of take_back_reading: the claim (false: the watch handed the reading on), then the watch's
// disarming, which may come later (a readiness it reports meanwhile finds the reading claimed).
bool claim_reading_back(server_connection& connection);
void disarm_watch(server_connection& connection);
void forget_watch(server_connection& connection);
// Runs down the handles of an interface (all of them for a null manager type) on every connection.
void run_down_interface(const interface_key& interface_id, const GUID* manager_type);
// The call's reply has gone (or the call ended without one): it no longer counts as in progress.
void end_running_call(server_connection& connection, std::uint64_t call_id);

// What RpcAsyncCompleteCall completes: a client's pending call or a server's reply.
struct async_record {
  virtual ~async_record() = default;
  virtual RPC_STATUS complete(PRPC_ASYNC_STATE state, void* reply) = 0;
  virtual RPC_STATUS cancel(PRPC_ASYNC_STATE state, bool abort) = 0;
};

// Runs work on a thread of the runtime's pool (threads are added while none is idle).
void run_on_pool(std::function<void()> work);

}  // namespace plx::platform::detail::rpc
