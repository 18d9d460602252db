/*
 * Stands in for the RPC transport in tests, keeping what callers pass in and answering from what a
 * test has set up. Initialize, Close and the probes are recorded before their outcome is decided,
 * so a test also sees the calls that failed. Endpoints come from the test alone and are dropped by
 * a Close that succeeds. The getters return copies made under the lock, so a test can read records
 * while other threads add to them.
 */
#include "routing/rpc/fake/fake_rpc_module.h"

#include <cstring>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_wrapper.h"
#include "framework/serialization/holders/data.h"

namespace plx::event_routing::rpc {

namespace {

struct fake_module_config {
  static constexpr unsigned longevity = 201011;
};

using fake_wrapper = mi::ModuleWrapper<fake::FakeRpcModule, IModule, fake_module_config>;

bool same_uuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace

std::shared_ptr<IModule> CreateRpcModule() { return fake_wrapper::Acquire(); }

namespace fake {

void FakeRpcEndpoint::BroadcastEvent(const endpoint_descr& receiver, std::uint32_t session,
                                     const std::string& event_name,
                                     const std::shared_ptr<serialization::IDataHolder>& data,
                                     const routing_parameters& parameters) {
  // The parameters are copied, so the marker added below doesn't show up in the caller's map.
  broadcast_call call{receiver, session, event_name, {}, {}, parameters};
  // Replaces an entry of this name that the caller passed, leaving a default value.
  call.parameters["direct_rpc_call"] = {};
  // Without data both strings stay empty; a test tells this from an empty value by the missing
  // type name.
  if (data) {
    serialization::IData& value = data->GetData();
    call.data_type = value.GetTypeName();
    const std::uint8_t* bytes = nullptr;
    const std::size_t size = value.GetSerializedData(&bytes);
    // The length is passed along, so zero bytes within the serialised form are kept.
    call.data.assign(reinterpret_cast<const char*>(bytes), size);
  }
  // The lock is taken only now: the holder is serialised outside it, and `call` is still local to
  // this thread.
  const std::lock_guard guard(lock_);
  broadcasts_.push_back(std::move(call));
}

std::vector<broadcast_call> FakeRpcEndpoint::broadcasts() const {
  const std::lock_guard guard(lock_);
  return broadcasts_;
}

void FakeRpcModule::Initialize(const endpoint_descr& primary, RpcEndpointFlags flags, std::int32_t trust_level,
                               trust_predicate trust, session_filter filter) {
  const std::lock_guard guard(lock_);
  initializations_.push_back({primary, flags, trust_level, std::move(trust), std::move(filter)});
  // The exchange clears the failure before it is thrown, so it hits one call only. It comes before
  // the state changes: after a scripted failure `initialized_` is as it was, and a retry can
  // succeed.
  if (initialize_failure_) std::rethrow_exception(std::exchange(initialize_failure_, nullptr));
  // A second Initialize without a Close between them throws, yet its arguments are already in the
  // records.
  if (initialized_) throw module_already_initialized();
  initialized_ = true;
}

void FakeRpcModule::Close(threading::duration timeout) {
  const std::lock_guard guard(lock_);
  closes_.push_back(timeout);
  // A scripted failure leaves the module initialised and its endpoints registered, so a test can
  // call Close again.
  if (close_failure_) std::rethrow_exception(std::exchange(close_failure_, nullptr));
  initialized_ = false;
  endpoints_.clear();
}

std::shared_ptr<IRpcEndpoint> FakeRpcModule::GetEndpoint(const endpoint_descr& description) {
  const std::lock_guard guard(lock_);
  ++endpoint_lookups_;
  // Two passes: first the exact object UUID, then the nil UUID as a fallback. With "bus"
  // registered under nil and under U, a lookup for U finds the second, and one for another UUID V
  // finds the first. The kind isn't compared.
  for (const GUID& uuid : {description.object_uuid, GUID{}}) {
    for (const registered_endpoint& entry : endpoints_) {
      if (entry.description.name == description.name && same_uuid(entry.description.object_uuid, uuid)) {
        return entry.endpoint;
      }
    }
  }
  return nullptr;
}

std::uint32_t FakeRpcModule::GetSessionId() {
  const std::lock_guard guard(lock_);
  return session_;
}

bool FakeRpcModule::IsEndpointRunning(const endpoint_descr& description, std::uint32_t session) {
  const std::lock_guard guard(lock_);
  probes_.push_back({description, session});
  // Only the name counts here; the session and object UUID asked for can be checked in the
  // records.
  for (const std::wstring& name : answering_) {
    if (name == description.name) return true;
  }
  return false;
}

void FakeRpcModule::set_session(std::uint32_t session) {
  const std::lock_guard guard(lock_);
  session_ = session;
}

// Replaces the whole list, so an empty one silences all probes again.
void FakeRpcModule::answer_probes(std::vector<std::wstring> names) {
  const std::lock_guard guard(lock_);
  answering_ = std::move(names);
}

std::vector<probe_call> FakeRpcModule::probes() const {
  const std::lock_guard guard(lock_);
  return probes_;
}

void FakeRpcModule::fail_initialize(std::exception_ptr failure) {
  const std::lock_guard guard(lock_);
  initialize_failure_ = std::move(failure);
}

void FakeRpcModule::fail_close(std::exception_ptr failure) {
  const std::lock_guard guard(lock_);
  close_failure_ = std::move(failure);
}

// Adding the same name and UUID again doesn't replace the earlier entry: GetEndpoint returns the
// one added first.
void FakeRpcModule::add_endpoint(const endpoint_descr& description, std::shared_ptr<IRpcEndpoint> endpoint) {
  const std::lock_guard guard(lock_);
  endpoints_.push_back({description, std::move(endpoint)});
}

// Broadcasts are kept in the endpoint objects, not here, so an endpoint that a test still holds
// keeps its records across a reset.
void FakeRpcModule::reset() {
  const std::lock_guard guard(lock_);
  initialized_ = false;
  initialize_failure_ = nullptr;
  close_failure_ = nullptr;
  initializations_.clear();
  closes_.clear();
  endpoints_.clear();
  endpoint_lookups_ = 0;
  session_ = 0;
  answering_.clear();
  probes_.clear();
}

std::vector<initialize_call> FakeRpcModule::initializations() const {
  const std::lock_guard guard(lock_);
  return initializations_;
}

std::vector<threading::duration> FakeRpcModule::closes() const {
  const std::lock_guard guard(lock_);
  return closes_;
}

int FakeRpcModule::endpoint_lookups() const {
  const std::lock_guard guard(lock_);
  return endpoint_lookups_;
}

// The cast gives null when the module in place is not this double.
std::shared_ptr<FakeRpcModule> fake_rpc_module() {
  return std::dynamic_pointer_cast<FakeRpcModule>(RpcModuleInterface().Acquire());
}

}  // namespace fake
}  // namespace plx::event_routing::rpc
