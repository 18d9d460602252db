#include "routing/rpc/impl/endpoint/rpc_endpoint.h"

#include <mutex>

#include "framework/strings/conversions.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/rpc/rpc.h"
#include "routing/client/client.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"

namespace plx::event_routing::rpc::impl {

namespace {

// A random non-zero 32-bit number: a cookie names one request and is not guessable by another process.
std::int32_t random_cookie() {
  for (;;) {
    UUID random{};
    UuidCreate(&random);
    const auto cookie = static_cast<std::int32_t>(random.Data1);
    if (cookie != 0) return cookie;
  }
}

}  // namespace

RpcEndpoint::RpcEndpoint(const endpoint_descr& description, std::uint32_t session, std::int32_t trust_level,
                         process_predicate trust)
    : description_(description),
      session_(session),
      full_(description, session),
      name_utf8_(strings::ToUtf8(description_.name)),
      connection_utf8_(strings::ToUtf8(full_.connection_string)),
      id_utf8_(strings::ToUtf8(full_.object_binding)),
      // From the UTF-8 form, as the filter would make it from the parameter.
      canonical_connection_(
          CanonicalConnectionString(strings::FromUtf8(connection_utf8_.data(), connection_utf8_.size()))),
      trust_level_(trust_level),
      trust_(std::move(trust)),
      tasks_(tasklib::MakeTaskContainer()),
      stopping_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  filter_ = &RpcEndpoint::DefaultSessionFilter;
  event_queue_ = GetEventRouting()->CreateSerialTaskQueue();
  AddAcceptedEventMask("event_routing.*");  // the transport's own events
}

RpcEndpoint::~RpcEndpoint() {
  Stop(0);
  if (stopping_) CloseHandle(stopping_);
}

void RpcEndpoint::SetRegistrationFlag(std::shared_ptr<bool> flag) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  registration_flag_ = std::move(flag);
}

void RpcEndpoint::SetSessionFilter(session_filter filter) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  filter_ = filter ? std::move(filter) : session_filter(&RpcEndpoint::DefaultSessionFilter);
}

std::shared_ptr<bool> RpcEndpoint::GetRegistrationFlag() const {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return registration_flag_;
}

bool RpcEndpoint::IsProcessTrusted(std::uint32_t process_id) const noexcept {
  try {
    return trust_ && trust_(process_id);
  } catch (...) {
    return false;
  }
}

std::int32_t RpcEndpoint::IssueCookie() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  for (;;) {
    const std::int32_t cookie = random_cookie();
    if (cookies_.emplace(cookie, 0).second) return cookie;
  }
}

void RpcEndpoint::ConfirmSecureContextImpl(std::int32_t cookie, std::uint32_t process_id) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  const auto found = cookies_.find(cookie);
  if (found != cookies_.end() && found->second == 0) found->second = process_id;
}

std::uint32_t RpcEndpoint::TakeConfirmedPid(std::int32_t cookie) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  const auto found = cookies_.find(cookie);
  if (found == cookies_.end()) return 0;
  const std::uint32_t process_id = found->second;
  cookies_.erase(found);
  return process_id;
}

std::size_t RpcEndpoint::OutstandingCookies() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return cookies_.size();
}

std::shared_ptr<ServerSecureContextManager> RpcEndpoint::GetServerSecureContextManager() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  if (!manager_) manager_ = std::make_shared<ServerSecureContextManager>(weak_from_this(), registration_flag_);
  return manager_;
}

std::shared_ptr<SecureContextWrapper> RpcEndpoint::GetOrCreateCallContext(const full_endpoint_descr& remote) {
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    const auto found = call_contexts_.find(remote.object_binding);
    if (found != call_contexts_.end()) return found->second;
  }
  // Opened without the lock: the peer calls back into this endpoint meanwhile.
  const wire::SecureContextHandle v1 = CreateCallContext1(remote);
  if (!v1) return nullptr;
  const wire::SecureContextHandle v5 = CreateCallContext5(remote);
  const wire::SecureContextHandle v3 = CreateCallContext3(remote);
  auto created = std::make_shared<SecureContextWrapper>(v1, v3, v5);
  std::shared_ptr<SecureContextWrapper> kept;
  {
    std::shared_ptr<SecureContextWrapper> loser;  // a wrapper opened at the same time closes outside the lock
    const std::lock_guard<threading::critical_section> guard(lock_);
    auto [at, inserted] = call_contexts_.emplace(remote.object_binding, created);
    if (!inserted) loser = std::move(created);
    kept = at->second;
  }
  // Asked without the lock: the request is a remote call.
  if (created && (GetFlags() & static_cast<std::uint32_t>(RpcEndpointFlags::CustomDataAsJson)) != 0) {
    RequireDataAsJson(kept, remote.connection_string);
  }
  return kept;
}

void RpcEndpoint::DropCallContext(const std::wstring& remote_id) {
  std::shared_ptr<SecureContextWrapper> dropped;
  const std::lock_guard<threading::critical_section> guard(lock_);
  const auto found = call_contexts_.find(remote_id);
  if (found == call_contexts_.end()) return;
  dropped = std::move(found->second);
  call_contexts_.erase(found);
}

bool RpcEndpoint::HasCallContext(const std::wstring& remote_id) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return call_contexts_.count(remote_id) != 0;
}

bool RpcEndpoint::IsConnectedTo(const std::wstring& connection_string) {
  return HasCallContext(full_endpoint_descr(endpoint_descr::FromConnectionString(connection_string), 0).object_binding);
}

threading::duration RpcEndpoint::GetDefaultCallTimeout() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return default_call_timeout_;
}

void RpcEndpoint::SetDefaultCallTimeout(threading::duration timeout) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  default_call_timeout_ = timeout;
}

}  // namespace plx::event_routing::rpc::impl
