/*
 * Turns each settings operation into a procedure call on the shared context handle or into a bus
 * request. An operation that sends anything first makes sure the client is connected, copies the
 * path into a `place`, makes its call and throws when the result is not 0. `Procedure` and
 * `Request` hold that frame and take the differing call as a lambda; text reads follow the same
 * steps by hand, and string lists and variants are built on the other operations. The answer to
 * whether this is the service's process is shared by all clients, while the connection flags
 * belong to each client.
 */
#include "settings/product/service/rpc_client.h"

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "settings/product/service/client_shutdown.h"
#include "settings/product/service/service_binding.h"
#include "settings/product/service/service_requests.h"
#include "settings/values/value_lists.h"

namespace plx::projects::settings_av::rpc {

namespace {

constexpr int k_not_connected = 1341;

// -1 not known yet, 0 another process, 1 the service's own.
std::atomic<int> g_in_service{-1};

// Looks for the marker export in the main program and remembers the answer for the process.
// Threads that get here together may each look it up, but they store the same value.
int InService() {
  int known = g_in_service.load();
  if (known < 0) {
    const HMODULE main_program = GetModuleHandleW(nullptr);
    // The -1 is returned without being stored, so the next operation asks again.
    if (!main_program) return -1;
    known = GetProcAddress(main_program, "IsRunningInsideDoradService") != nullptr ? 1 : 0;
    g_in_service.store(known);
  }
  return known;
}

}  // namespace

// The store type and the NUL-terminated copies of the path's parts.
struct RpcClient::place {
  // The stubs take bare pointers, so the copies must outlive the call; the callers keep the
  // `place` on their stack until it returns.
  explicit place(const settings::PropertyPath& path)
      : store(path.GetStoreType()), location(path.Location()), section(path.Section()), key(path.Key()) {}
  std::int32_t store;
  std::wstring location;
  std::wstring section;
  std::wstring key;
};

RpcClient::~RpcClient() {
  if (!connected_.load()) return;
  const std::lock_guard<std::mutex> guard(lock_);
  connected_.store(false);
  // The exit action drops all references at once, so after shutdown there is none left to give
  // back.
  if (binding_held_.load() && !IsClientShutDown()) ReleaseServiceBinding(false);
}

bool RpcClient::EnsureConnected() {
  // Refuses on 1 and on -1 alike: only a certain 0 lets the client connect.
  if (InService() != 0) return false;
  if (connected_.load()) return true;
  const std::lock_guard<std::mutex> guard(lock_);
  // Checked again under the lock, because two threads may both have seen the flag clear. If both
  // took a reference the count would be 2, the destructor would give back one, and the binding
  // would stay until the library's exit.
  if (!connected_.load()) {
    connected_.store(true);
    binding_held_.store(true);
    AcquireServiceBinding();  // a failed binding shows in each later call
  }
  return true;
}

void RpcClient::RequireConnected() {
  if (!EnsureConnected() || !binding_held_.load()) throw exceptions::error(k_not_connected);
}

// Keeps two outcomes apart: the result tells whether the call got through and is thrown when not
// 0, while the status is the service's own answer and is returned even when it reports a failure.
// A result of 0 with status 3567 returns 3567; a result of 0x80046400 throws that code. `call` can
// run twice, since `CallWithContext` repeats it on a new handle when the first was stale.
template <class Call>
std::int32_t RpcClient::Procedure(const settings::PropertyPath& path, Call&& call) {
  RequireConnected();
  const place p(path);
  std::int32_t status = 0;
  const std::int32_t result = CallWithContext([&](client::context handle) { return call(handle, p, status); });
  if (result != 0) throw exceptions::error(result);
  return status;
}

// For the bus requests, which need no context handle. There is no separate status to pass on, so a
// return means success.
template <class Send>
std::int32_t RpcClient::Request(const settings::PropertyPath& path, Send&& send) {
  RequireConnected();
  const place p(path);
  const std::int32_t result = send(static_cast<StoreType>(p.store), p);
  if (result != 0) throw exceptions::error(result);
  return 0;
}

std::int32_t RpcClient::DeleteProperty(const settings::PropertyPath& path) {
  return Procedure(path, [](client::context h, const place& p, std::int32_t& status) {
    return client::DeleteValue(h, p.store, p.location.c_str(), p.section.c_str(), p.key.c_str(), &status);
  });
}

std::int32_t RpcClient::GetPropertyBlob(const settings::PropertyPath& path, settings_lite::Blob& value) {
  return Request(path, [&](StoreType store, const place& p) {
    return SendGetPropertyBlob(store, p.location, p.section, p.key, value);
  });
}

// Reads the list as one escaped text and splits it here. The text starts empty, so the caller's
// old list is never sent as the default, and it is replaced whatever the status is.
std::int32_t RpcClient::GetPropertyStringVector(const settings::PropertyPath& path, settings_lite::WStringList& value) {
  std::wstring text;
  const std::int32_t status = GetPropertyString(path, text);
  value = settings_lite::ParseEscapedList(text);
  return status;
}

std::int32_t RpcClient::GetPropertyStringToBuffer(const settings::PropertyPath& path, wchar_t* buffer,
                                                  const std::int32_t* count) {
  return Procedure(path, [&](client::context h, const place& p, std::int32_t& status) {
    // A null `count` travels as -1, which keeps it distinct from a real count of 0.
    return client::GetStringToBuffer(h, p.store, p.location.c_str(), p.section.c_str(), p.key.c_str(), buffer,
                                     count ? *count : -1, &status);
  });
}

// Does not use `Procedure`, because `FetchStringWithDefault` makes the context call itself and
// frees the text that comes back. `value` goes in as the default and comes out as the result, so
// what the caller puts there matters.
std::int32_t RpcClient::GetPropertyString(const settings::PropertyPath& path, std::wstring& value) {
  RequireConnected();
  const place p(path);
  std::int32_t status = 0;
  const std::int32_t result = FetchStringWithDefault(p.store, p.location, p.section, p.key.c_str(), value, status);
  if (result != 0) throw exceptions::error(result);
  return status;
}

std::int32_t RpcClient::GetPropertyInt64(const settings::PropertyPath& path, std::int64_t& value) {
  return Procedure(path, [&](client::context h, const place& p, std::int32_t& status) {
    return client::GetInt64(h, p.store, p.location.c_str(), p.section.c_str(), p.key.c_str(), &value, &status);
  });
}

std::int32_t RpcClient::GetPropertyInt32(const settings::PropertyPath& path, std::int32_t& value) {
  return Procedure(path, [&](client::context h, const place& p, std::int32_t& status) {
    return client::GetInt32(h, p.store, p.location.c_str(), p.section.c_str(), p.key.c_str(), &value, &status);
  });
}

std::int32_t RpcClient::SetPropertyBlob(const settings::PropertyPath& path, const settings_lite::Blob& value) {
  return Request(path, [&](StoreType store, const place& p) {
    return SendSetPropertyBlob(store, p.location, p.section, p.key, value);
  });
}

std::int32_t RpcClient::SetPropertyString(const settings::PropertyPath& path, const std::wstring& value) {
  return Procedure(path, [&](client::context h, const place& p, std::int32_t& status) {
    return client::SetString(h, p.store, p.location.c_str(), p.section.c_str(), p.key.c_str(), value.c_str(),
                             &status);
  });
}

std::int32_t RpcClient::SetPropertyInt64(const settings::PropertyPath& path, std::int64_t value) {
  return Procedure(path, [&](client::context h, const place& p, std::int32_t& status) {
    return client::SetInt64(h, p.store, p.location.c_str(), p.section.c_str(), p.key.c_str(), value, &status);
  });
}

std::int32_t RpcClient::SetPropertyInt32(const settings::PropertyPath& path, std::int32_t value) {
  return Procedure(path, [&](client::context h, const place& p, std::int32_t& status) {
    return client::SetInt32(h, p.store, p.location.c_str(), p.section.c_str(), p.key.c_str(), value, &status);
  });
}

// Picks the setter by the value's kind, so narrower kinds share a wire type: true is sent as the
// int32 1, and a text, wide or not, as a wide string.
std::int32_t RpcClient::SetPropertyVariant(const settings::PropertyPath& path, const settings_lite::Value& value) {
  switch (value.Kind()) {
    case settings_lite::BoolKind:
      return SetPropertyInt32(path, value.GetAs<bool>() ? 1 : 0);
    case settings_lite::Int32Kind:
    case settings_lite::UInt32Kind:
      return SetPropertyInt32(path, value.ToInt32());  // refuses a uint32 beyond int32
    case settings_lite::Int64Kind:
    case settings_lite::UInt64Kind:
      return SetPropertyInt64(path, value.ToInt64());
    case settings_lite::StringKind:
    case settings_lite::WStringKind:
    case settings_lite::WStringListKind:
      return SetPropertyString(path, value.ToWString());  // a list in its escaped text form
    case settings_lite::BlobKind:
      return SetPropertyBlob(path, value.GetAs<settings_lite::Blob>());
    default:
      // Returns before any connection check, so an empty value gives 0 even where the other kinds
      // would throw 1341.
      return 0;  // empty: nothing to send
  }
}

// Lists by location and section; the path's key is not sent. Results are added after what `paths`
// already holds, and only once the request has succeeded, so a refused request leaves `paths` as
// it was.
std::int32_t RpcClient::EnumerateProperties(const settings::PropertyPath& path,
                                            std::vector<settings::PropertyPath>& paths) {
  settings_lite::WStringList found;
  Request(path, [&](StoreType store, const place& p) {
    return SendEnumerateProperties(store, p.location, p.section, found);
  });
  for (const std::wstring& text : found) paths.emplace_back(text);
  return 0;
}

// Creating the client does not contact the service; that waits for the first operation.
std::unique_ptr<settings::IServerConnector>& CreateRpcClient(std::unique_ptr<settings::IServerConnector>& connector) {
  connector = std::make_unique<RpcClient>();
  return connector;
}

}  // namespace plx::projects::settings_av::rpc
