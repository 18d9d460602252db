// "fltlib.dll": minifilter loading through the service database, and the communication ports of the
// minifilters that tests register.
#include "platform/services/devices/filter_manager.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/errors.h"
#include "platform/base/native.h"
#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/security/security.h"
#include "platform/services/detail/filter_connection.h"
#include "platform/services/detail/service_table.h"

namespace plx::platform {

namespace {

struct registration {
  std::wstring service;
  std::shared_ptr<minifilter_port> port;
};

struct port_registry {
  std::mutex lock;
  std::map<std::wstring, registration> ports;  // by upper-cased name
};

port_registry& the_ports() {
  static auto* r = new port_registry;
  return *r;
}

const bool k_registered = [] {
  register_detach_hook([] {
    std::map<std::wstring, registration> dropped;
    std::lock_guard<std::mutex> g(the_ports().lock);
    dropped.swap(the_ports().ports);
  });
  return true;
}();

// The state of a service of the database, 0 when there is none; `type` receives its type.
DWORD service_state(const std::wstring& name, DWORD& type) {
  detail::service_lock lock;
  detail::shared_service* s = detail::find_service(lock.region(), name);
  if (!s) return 0;
  detail::refresh_service(lock.region(), *s);
  type = s->type;
  return s->status.dwCurrentState;
}

void complete(LPOVERLAPPED overlapped, ULONG_PTR status, DWORD bytes) {
  overlapped->InternalHigh = bytes;
  __atomic_store_n(&overlapped->Internal, status, __ATOMIC_RELEASE);
  if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

}  // namespace

void minifilter_port::answer(std::vector<BYTE> output) {
  std::lock_guard<std::mutex> g(lock_);
  answer_ = std::move(output);
}

void minifilter_port::send(std::vector<BYTE> message) {
  std::vector<std::shared_ptr<detail::filter_connection>> clients;
  {
    std::lock_guard<std::mutex> g(lock_);
    outgoing_.push_back(std::move(message));
    for (const auto& weak : clients_) {
      if (auto client = weak.lock()) clients.push_back(std::move(client));
    }
  }
  for (const auto& client : clients) client->deliver();
}

std::vector<std::vector<BYTE>> minifilter_port::messages() const {
  std::lock_guard<std::mutex> g(lock_);
  return messages_;
}

std::vector<std::vector<BYTE>> minifilter_port::replies() const {
  std::lock_guard<std::mutex> g(lock_);
  return replies_;
}

int minifilter_port::connections() const {
  std::lock_guard<std::mutex> g(lock_);
  return connections_;
}

void minifilter_port::connected(const std::shared_ptr<detail::filter_connection>& connection) {
  std::lock_guard<std::mutex> g(lock_);
  ++connections_;
  std::erase_if(clients_, [](const auto& weak) { return weak.expired(); });
  clients_.push_back(connection);
}

std::vector<BYTE> minifilter_port::message(const void* in, DWORD in_size) {
  std::lock_guard<std::mutex> g(lock_);
  const auto* bytes = static_cast<const BYTE*>(in);
  messages_.emplace_back(bytes, bytes + (bytes ? in_size : 0));
  return answer_;
}

void minifilter_port::reply(const void* reply, DWORD size) {
  std::lock_guard<std::mutex> g(lock_);
  const auto* bytes = static_cast<const BYTE*>(reply);
  replies_.emplace_back(bytes, bytes + (bytes ? size : 0));
}

bool minifilter_port::next(std::vector<BYTE>& message, ULONGLONG& id) {
  std::lock_guard<std::mutex> g(lock_);
  if (outgoing_.empty()) return false;
  message = std::move(outgoing_.front());
  outgoing_.pop_front();
  id = next_id_++;
  return true;
}

void register_minifilter_port(const std::wstring& port_name, const std::wstring& service,
                              std::shared_ptr<minifilter_port> port) {
  (void)k_registered;
  std::lock_guard<std::mutex> g(the_ports().lock);
  the_ports().ports[upcase(port_name)] = registration{service, std::move(port)};
}

namespace detail {

filter_connection::~filter_connection() {
  for (const get_request& request : pending) {
    complete(request.overlapped, static_cast<ULONG>(STATUS_CANCELLED), 0);
    completions()->post(0, request.overlapped, ERROR_OPERATION_ABORTED);
  }
}

void filter_connection::deliver() {
  std::lock_guard<std::mutex> g(lock);
  while (!pending.empty()) {
    std::vector<BYTE> message;
    ULONGLONG id = 0;
    if (!port->next(message, id)) return;
    const get_request request = pending.front();
    pending.pop_front();
    const DWORD room = request.size - static_cast<DWORD>(sizeof(FILTER_MESSAGE_HEADER));
    const DWORD n = std::min(room, static_cast<DWORD>(message.size()));
    request.buffer->ReplyLength = 0;
    request.buffer->MessageId = id;
    if (n) std::memcpy(request.buffer + 1, message.data(), n);
    const DWORD bytes = static_cast<DWORD>(sizeof(FILTER_MESSAGE_HEADER)) + n;
    complete(request.overlapped, 0, bytes);
    completions()->post(bytes, request.overlapped, ERROR_SUCCESS);
  }
}

}  // namespace detail

}  // namespace plx::platform

using plx::platform::detail::filter_connection;

HRESULT WINAPI FilterLoad(LPCWSTR service_name) {
  if (!plx::platform::token_privilege_enabled(SE_LOAD_DRIVER_NAME)) return HRESULT_FROM_WIN32(ERROR_PRIVILEGE_NOT_HELD);
  if (!service_name) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  plx::platform::detail::service_lock lock;
  plx::platform::detail::shared_service* s = plx::platform::detail::find_service(lock.region(), service_name);
  if (!s || s->type != SERVICE_FILE_SYSTEM_DRIVER) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  plx::platform::detail::refresh_service(lock.region(), *s);
  if (s->status.dwCurrentState != SERVICE_STOPPED) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  // The filter manager loads the driver at once, without the pending state of a service start.
  s->status.dwCurrentState = SERVICE_RUNNING;
  s->status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
  s->status.dwWin32ExitCode = ERROR_SUCCESS;
  s->status.dwCheckPoint = 0;
  s->status.dwWaitHint = 0;
  s->pending_until = plx::platform::detail::k_never;
  plx::platform::detail::notify_services(lock.region());
  return S_OK;
}

HRESULT WINAPI FilterConnectCommunicationPort(LPCWSTR port_name, DWORD, LPCVOID, WORD, LPSECURITY_ATTRIBUTES,
                                              HANDLE* port) {
  if (!port_name || !port) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  *port = INVALID_HANDLE_VALUE;
  plx::platform::registration found;
  {
    std::lock_guard<std::mutex> g(plx::platform::the_ports().lock);
    auto it = plx::platform::the_ports().ports.find(plx::platform::upcase(port_name));
    if (it == plx::platform::the_ports().ports.end()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    found = it->second;
  }
  DWORD type = 0;
  if (plx::platform::service_state(found.service, type) != SERVICE_RUNNING) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto connection = std::make_shared<filter_connection>(found.port);
  found.port->connected(connection);
  HANDLE h = plx::platform::detail::insert_handle(connection);
  if (!h) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
  *port = h;
  return S_OK;
}

HRESULT WINAPI FilterSendMessage(HANDLE port, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                 LPDWORD returned) {
  auto connection = plx::platform::detail::lookup_handle_as<filter_connection>(port);
  if (!connection) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  if (!returned || (!in && in_size) || (!out && out_size)) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  const std::vector<BYTE> answer = connection->port->message(in, in_size);
  const DWORD n = std::min(out_size, static_cast<DWORD>(answer.size()));
  if (n) std::memcpy(out, answer.data(), n);
  *returned = n;
  return S_OK;
}

HRESULT WINAPI FilterGetMessage(HANDLE port, PFILTER_MESSAGE_HEADER buffer, DWORD size, LPOVERLAPPED overlapped) {
  auto connection = plx::platform::detail::lookup_handle_as<filter_connection>(port);
  if (!connection) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  if (!buffer || size < sizeof(FILTER_MESSAGE_HEADER)) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  OVERLAPPED own{};
  LPOVERLAPPED target = overlapped ? overlapped : &own;
  if (!overlapped) own.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  target->InternalHigh = 0;
  __atomic_store_n(&target->Internal, static_cast<ULONG_PTR>(STATUS_PENDING), __ATOMIC_RELEASE);
  if (target->hEvent && overlapped) ResetEvent(target->hEvent);
  {
    std::lock_guard<std::mutex> g(connection->lock);
    connection->pending.push_back({buffer, size, target});
  }
  connection->deliver();
  if (overlapped) return HRESULT_FROM_WIN32(ERROR_IO_PENDING);
  WaitForSingleObject(own.hEvent, INFINITE);
  CloseHandle(own.hEvent);
  return own.Internal == 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED);
}

HRESULT WINAPI FilterReplyMessage(HANDLE port, PFILTER_REPLY_HEADER reply, DWORD size) {
  auto connection = plx::platform::detail::lookup_handle_as<filter_connection>(port);
  if (!connection) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  if (!reply || size < sizeof(FILTER_REPLY_HEADER)) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  connection->port->reply(reply, size);
  return S_OK;
}
