// The server side of the local RPC runtime: endpoints (listening sockets held by a lock file for the life
// of the process), interface and object-type registrations, and the dispatch of calls to the stubs on the
// runtime's threads.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <set>
#include <utility>

#include "platform/objects/detail/kernel_region.h"
#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail::rpc;

namespace plx::platform::detail::rpc {

namespace {

using uuid_key = std::array<std::uint8_t, 16>;

uuid_key key_of(const GUID* uuid) {
  uuid_key key{};
  if (uuid) std::memcpy(key.data(), uuid, sizeof(GUID));
  return key;
}

struct registered_interface {
  const RPC_SERVER_INTERFACE* spec = nullptr;
  std::uint16_t minor = 0;
  std::map<uuid_key, void*> managers;  // by manager type; the nil type for objects without one
};

struct server_state {
  std::mutex lock;
  std::condition_variable call_ended;  // under lock: a call left some connection's running calls
  std::map<interface_key, registered_interface> interfaces;
  std::map<uuid_key, GUID> object_types;
  std::vector<std::weak_ptr<server_connection>> connections;
  std::set<std::string> listening;  // machine root + endpoint key
};

server_state& tables() {
  static auto* s = new server_state;
  return *s;
}

thread_local server_call* t_current_call = nullptr;

// The connection whose reading this thread handed to the watch while it runs one of its calls: it claims
// the reading back and disarms the watch before it writes that call's reply, so that the next call, which
// may follow the reply at once, finds the thread reading and neither wakes the watch nor reaches it as a
// readiness that the watch would take for a later call.
struct handed_reading {
  server_connection* connection = nullptr;
  std::uint64_t call_id = 0;
  bool decided = false;
  bool kept = false;
};
thread_local handed_reading t_handed;

void take_back_before_reply(server_connection& connection, std::uint64_t call_id) {
  if (t_handed.connection != &connection || t_handed.call_id != call_id || t_handed.decided) return;
  t_handed.decided = true;
  t_handed.kept = claim_reading_back(connection);
  if (t_handed.kept) disarm_watch(connection);
}

interface_key key_of_interface(const RPC_SERVER_INTERFACE& spec) {
  interface_key key;
  key.uuid = spec.InterfaceId.SyntaxGUID;
  key.major = spec.InterfaceId.SyntaxVersion.MajorVersion;
  return key;
}

void accept_loop(int listen_fd, std::wstring endpoint) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      return;
    }
    auto connection = std::make_shared<server_connection>(fd, endpoint);
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) connection->set_peer(peer.pid);
    {
      server_state& s = tables();
      std::lock_guard<std::mutex> guard(s.lock);
      std::erase_if(s.connections, [](const auto& weak) { return weak.expired(); });
      s.connections.push_back(connection);
    }
    std::thread([connection]() mutable { serve_connection(std::move(connection)); }).detach();
  }
}

void dispatch(const std::shared_ptr<server_call>& call) {
  const call_frame& frame = call->frame;
  RPC_DISPATCH_FUNCTION function = nullptr;
  RPC_MESSAGE message{};
  RPC_STATUS status = RPC_S_OK;
  {
    server_state& s = tables();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.interfaces.find(call->interface_id);
    if (it == s.interfaces.end() || it->second.minor < frame.minor) {
      status = RPC_S_UNKNOWN_IF;
    } else {
      const auto type = s.object_types.find(key_of(&frame.object));
      if (type != s.object_types.end()) call->manager_type = type->second;
      const auto manager = it->second.managers.find(key_of(&call->manager_type));
      const RPC_DISPATCH_TABLE* table = it->second.spec->DispatchTable;
      if (manager == it->second.managers.end()) status = RPC_S_UNKNOWN_MGR_TYPE;
      else if (!table || frame.procedure >= table->DispatchTableCount) status = RPC_S_PROCNUM_OUT_OF_RANGE;
      else {
        function = table->DispatchTable[frame.procedure];
        message.ManagerEpv = manager->second;
        message.RpcInterfaceInformation = it->second.spec;
      }
    }
  }
  if (function) {
    message.Handle = call.get();
    message.Buffer = frame.arguments;
    message.BufferLength = static_cast<unsigned>(frame.argument_size);
    message.ProcNum = frame.procedure;
    message.ReservedForRuntime = call.get();
    server_call* const outer = t_current_call;
    t_current_call = call.get();
    try {
      status = static_cast<RPC_STATUS>(plx::platform::rpc_try_except([&] { function(&message); }));
    } catch (...) {
      status = RPC_S_CALL_FAILED;
    }
    t_current_call = outer;
    if (status == RPC_S_OK && call->asynchronous) return;
  }
  if (status != RPC_S_OK) call->connection->reply(frame.call_id, static_cast<std::uint32_t>(status), nullptr, 0);
  else call->connection->reply(frame.call_id, 0, call->results.data(), call->results.size());
}

// A server's asynchronous reply, sent by RpcAsyncCompleteCall.
struct server_async final : async_record {
  std::shared_ptr<server_connection> connection;
  std::uint64_t call_id = 0;
  std::function<void(wire_writer&)> outputs;

  RPC_STATUS complete(PRPC_ASYNC_STATE state, void* reply) override {
    std::uint32_t result = 0;
    if (reply) std::memcpy(&result, reply, sizeof(result));
    wire_writer writer;
    writer.put_u32(result);
    if (outputs) outputs(writer);
    connection->reply(call_id, 0, writer.bytes().data(), writer.bytes().size());
    delete this;
    delete state;
    return RPC_S_OK;
  }

  RPC_STATUS cancel(PRPC_ASYNC_STATE, bool) override { return RPC_S_OK; }
};

// Whether a call of the interface (on the manager type, when one is given) is in progress on a connection;
// under the tables' lock, which guards the calls' manager types.
bool interface_calls_running(server_state& s, const interface_key& interface_id, const GUID* manager_type) {
  for (const auto& weak : s.connections) {
    const std::shared_ptr<server_connection> connection = weak.lock();
    if (!connection) continue;
    std::lock_guard<std::mutex> guard(connection->lock);
    for (const auto& [id, call] : connection->running) {
      const bool same = !(call->interface_id < interface_id) && !(interface_id < call->interface_id);
      if (same && (!manager_type || same_uuid(call->manager_type, *manager_type))) return true;
    }
  }
  return false;
}

// Returns once no call of the interface is in progress, the caller's own among them.
void wait_for_interface_calls(const interface_key& interface_id, const GUID* manager_type) {
  server_state& s = tables();
  std::unique_lock<std::mutex> guard(s.lock);
  s.call_ended.wait(guard, [&] { return !interface_calls_running(s, interface_id, manager_type); });
}

}  // namespace

bool interface_key::operator<(const interface_key& other) const {
  const int order = std::memcmp(&uuid, &other.uuid, sizeof(GUID));
  return order != 0 ? order < 0 : major < other.major;
}

server_connection::server_connection(int f, std::wstring e) : fd(f), endpoint(std::move(e)), frames(f) {}

server_connection::~server_connection() {
  forget_watch(*this);
  if (peer_pidfd >= 0) ::close(peer_pidfd);
  ::close(fd);
}

void server_connection::set_peer(std::int32_t pid) {
  peer_pid = pid;
  // The descriptor first: a process that ends after it is opened makes it readable, and the start time read
  // afterwards is that of the same process.
  if (pid > 0) peer_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  peer_start = process_start_ticks(pid);
}

bool server_connection::peer_running() const {
  if (peer_pid <= 0 || peer_start == 0) return false;
  if (peer_pidfd < 0) return process_alive(peer_pid, peer_start);
  pollfd ended{peer_pidfd, POLLIN, 0};
  return ::poll(&ended, 1, 0) == 0;
}

void server_connection::reply(std::uint64_t call_id, std::uint32_t status, const std::uint8_t* body, std::size_t size) {
  const std::vector<std::uint8_t> frame = encode_reply(call_id, status, body, size);
  take_back_before_reply(*this, call_id);
  {
    std::lock_guard<std::mutex> guard(write_lock_);
    write_all(fd, frame);
  }
  end_running_call(*this, call_id);
}

void end_running_call(server_connection& connection, std::uint64_t call_id) {
  {
    std::lock_guard<std::mutex> guard(connection.lock);
    if (!connection.running.erase(call_id)) return;
  }
  server_state& s = tables();
  std::lock_guard<std::mutex> guard(s.lock);
  s.call_ended.notify_all();
}

server_call* current_call() { return t_current_call; }

server_call* call_of(RPC_BINDING_HANDLE binding) {
  if (!binding) return t_current_call;
  auto* call = static_cast<server_call*>(binding);
  return call->kind == binding_kind::server ? call : nullptr;
}

void serve_connection(std::shared_ptr<server_connection> connection) {
  for (;;) {
    auto call = std::make_shared<server_call>();
    if (!connection->frames.read(call->body)) break;
    std::uint64_t cancelled_id = 0;
    if (decode_cancel(call->body, cancelled_id)) {
      // A cancel of a call already answered (or never made) finds nothing.
      std::lock_guard<std::mutex> guard(connection->lock);
      const auto found = connection->running.find(cancelled_id);
      if (found != connection->running.end()) found->second->cancelled = true;
      continue;
    }
    if (!decode_call(call->body, call->frame)) break;
    call->connection = connection;
    call->interface_id.uuid = call->frame.interface_uuid;
    call->interface_id.major = call->frame.major;
    {
      // In progress from its reading on: a cancel read next finds it, an unregistration waits for it.
      std::lock_guard<std::mutex> guard(connection->lock);
      connection->running[call->frame.call_id] = call;
    }
    // The next frame is read by another thread should it come while this one runs the call: calls of one
    // connection run at once, and a call starts without waiting for a thread to wake. A frame that came in
    // the same read as this one is already kept here, where the watch never sees it: read on at once.
    const bool watched = !connection->frames.ready() && watch_while_serving(connection);
    if (!watched) run_on_pool([connection]() mutable { serve_connection(std::move(connection)); });
    const handed_reading outer =
        std::exchange(t_handed, {watched ? connection.get() : nullptr, call->frame.call_id, false, false});
    dispatch(call);
    const handed_reading handed = std::exchange(t_handed, outer);
    if (!watched) return;
    if (handed.decided) {
      if (!handed.kept) return;
    } else if (!take_back_reading(*connection)) {
      return;
    }
  }
  ::shutdown(connection->fd, SHUT_RDWR);
  std::map<std::array<std::uint8_t, 20>, server_context> orphans;
  {
    std::lock_guard<std::mutex> guard(connection->lock);
    orphans.swap(connection->contexts);
  }
  for (auto& [wire, context] : orphans) {
    if (context.rundown) context.rundown(context.value);
  }
}

void run_down_interface(const interface_key& interface_id, const GUID* manager_type) {
  std::vector<std::shared_ptr<server_connection>> connections;
  {
    server_state& s = tables();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& weak : s.connections) {
      if (auto c = weak.lock()) connections.push_back(std::move(c));
    }
  }
  for (const auto& connection : connections) {
    std::vector<server_context> orphans;
    {
      std::lock_guard<std::mutex> guard(connection->lock);
      for (auto it = connection->contexts.begin(); it != connection->contexts.end();) {
        const server_context& c = it->second;
        const bool match = !(c.interface_id < interface_id) && !(interface_id < c.interface_id) &&
                           (!manager_type || same_uuid(c.manager_type, *manager_type));
        if (match) {
          orphans.push_back(c);
          it = connection->contexts.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const server_context& c : orphans) {
      if (c.rundown) c.rundown(c.value);
    }
  }
}

}  // namespace plx::platform::detail::rpc

RPC_STATUS WINAPI RpcServerUseProtseqEpW(RPC_WSTR protseq, unsigned, RPC_WSTR endpoint, void*) {
  if (!protseq || !plx::platform::iequals(protseq, L"ncalrpc")) return RPC_S_PROTSEQ_NOT_SUPPORTED;
  if (!endpoint || !*endpoint || std::wstring_view(endpoint).find_first_of(L"[],") != std::wstring_view::npos) {
    return RPC_S_INVALID_ENDPOINT_FORMAT;
  }
  const int folder = open_rpc_folder();
  if (folder < 0) return RPC_S_OUT_OF_MEMORY;
  const std::string key = endpoint_key(endpoint);
  const std::string listed = plx::platform::current_machine().root().string() + "/" + key;
  server_state& s = tables();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.listening.count(listed)) {
    ::close(folder);
    return RPC_S_DUPLICATE_ENDPOINT;
  }
  // The lock file stays locked while the serving process lives; the kernel drops it when it ends.
  const int lock_fd = ::openat(folder, (key + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (lock_fd >= 0) ::close(lock_fd);
    ::close(folder);
    return RPC_S_DUPLICATE_ENDPOINT;
  }
  const std::string socket_file = key + ".sock";
  ::unlinkat(folder, socket_file.c_str(), 0);
  const std::string path = folder_path(folder, socket_file);
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool listening = listen_fd >= 0 &&
                         ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                         ::listen(listen_fd, 128) == 0;
  ::close(folder);
  if (!listening) {
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    return RPC_S_CALL_FAILED;
  }
  s.listening.insert(listed);
  std::thread(accept_loop, listen_fd, std::wstring(endpoint)).detach();
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcServerRegisterIf2(RPC_IF_HANDLE interface_handle, UUID* manager_type, RPC_MGR_EPV* manager_epv,
                                       unsigned, unsigned, unsigned, RPC_IF_CALLBACK_FN*) {
  const auto* spec = static_cast<const RPC_SERVER_INTERFACE*>(interface_handle);
  if (!spec) return RPC_S_INVALID_ARG;
  const interface_key key = key_of_interface(*spec);
  server_state& s = tables();
  std::lock_guard<std::mutex> guard(s.lock);
  registered_interface& entry = s.interfaces[key];
  entry.spec = spec;
  entry.minor = spec->InterfaceId.SyntaxVersion.MinorVersion;
  const uuid_key type = key_of(manager_type);
  if (entry.managers.count(type)) return RPC_S_TYPE_ALREADY_REGISTERED;
  entry.managers[type] = manager_epv ? manager_epv : spec->DefaultManagerEpv;
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcServerUnregisterIfEx(RPC_IF_HANDLE interface_handle, UUID* manager_type, int rundown) {
  const auto* spec = static_cast<const RPC_SERVER_INTERFACE*>(interface_handle);
  if (!spec) return RPC_S_INVALID_ARG;
  const interface_key key = key_of_interface(*spec);
  {
    server_state& s = tables();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.interfaces.find(key);
    if (it == s.interfaces.end()) return RPC_S_UNKNOWN_IF;
    if (!manager_type) {
      s.interfaces.erase(it);
    } else {
      if (!it->second.managers.erase(key_of(manager_type))) return RPC_S_UNKNOWN_MGR_TYPE;
      if (it->second.managers.empty()) s.interfaces.erase(it);
    }
  }
  wait_for_interface_calls(key, manager_type);
  if (rundown) run_down_interface(key, manager_type);
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcServerTestCancel(RPC_BINDING_HANDLE binding) {
  server_call* call = call_of(binding);
  if (!call) return binding ? RPC_S_INVALID_BINDING : RPC_S_NO_CALL_ACTIVE;
  return call->cancelled.load() ? RPC_S_OK : RPC_S_CALL_IN_PROGRESS;
}

RPC_STATUS WINAPI RpcObjectSetType(UUID* object, UUID* type) {
  if (!object || is_nil(*object)) return RPC_S_INVALID_ARG;
  server_state& s = tables();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!type || is_nil(*type)) s.object_types.erase(key_of(object));
  else s.object_types[key_of(object)] = *type;
  return RPC_S_OK;
}

namespace plx::platform::rpc {

wire_reader arguments(PRPC_MESSAGE message) { return wire_reader(message->Buffer, message->BufferLength); }

void reply(PRPC_MESSAGE message, wire_writer&& results) {
  auto* call = static_cast<server_call*>(message->ReservedForRuntime);
  call->results = std::move(results.bytes());
  call->replied = true;
}

PRPC_ASYNC_STATE begin_async_reply(PRPC_MESSAGE message, std::function<void(wire_writer&)> outputs) {
  auto* call = static_cast<server_call*>(message->ReservedForRuntime);
  auto* state = new RPC_ASYNC_STATE{};
  RpcAsyncInitializeHandle(state, sizeof(*state));
  auto* record = new server_async;
  record->connection = call->connection;
  record->call_id = call->frame.call_id;
  record->outputs = std::move(outputs);
  state->RuntimeInfo = static_cast<async_record*>(record);
  call->asynchronous = true;
  return state;
}

context_wire new_context(PRPC_MESSAGE message, void* value, context_rundown rundown) {
  auto* call = static_cast<server_call*>(message->ReservedForRuntime);
  context_wire wire;
  do {
    UUID random{};
    UuidCreate(&random);
    std::memcpy(wire.bytes + 4, &random, sizeof(random));
  } while (wire.null());
  server_context context;
  context.value = value;
  context.interface_id = call->interface_id;
  context.manager_type = call->manager_type;
  context.rundown = rundown;
  std::array<std::uint8_t, 20> key;
  std::memcpy(key.data(), wire.bytes, key.size());
  std::lock_guard<std::mutex> guard(call->connection->lock);
  call->connection->contexts[key] = context;
  return wire;
}

void* context_value(PRPC_MESSAGE message, const context_wire& handle) {
  auto* call = static_cast<server_call*>(message->ReservedForRuntime);
  std::array<std::uint8_t, 20> key;
  std::memcpy(key.data(), handle.bytes, key.size());
  std::lock_guard<std::mutex> guard(call->connection->lock);
  const auto it = call->connection->contexts.find(key);
  // Strict handles: only the interface that opened a handle takes it.
  if (it == call->connection->contexts.end() || it->second.interface_id < call->interface_id ||
      call->interface_id < it->second.interface_id) {
    RpcRaiseException(RPC_X_SS_CONTEXT_MISMATCH);
  }
  return it->second.value;
}

void close_context(PRPC_MESSAGE message, const context_wire& handle) {
  auto* call = static_cast<server_call*>(message->ReservedForRuntime);
  std::array<std::uint8_t, 20> key;
  std::memcpy(key.data(), handle.bytes, key.size());
  std::lock_guard<std::mutex> guard(call->connection->lock);
  call->connection->contexts.erase(key);
}

void drop_current_connection() {
  if (server_call* call = current_call()) ::shutdown(call->connection->fd, SHUT_RDWR);
}

}  // namespace plx::platform::rpc
