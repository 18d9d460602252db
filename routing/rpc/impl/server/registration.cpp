#include "routing/rpc/impl/server/registration.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/com/com.h"
#include "platform/base/errors.h"
#include "routing/rpc/impl/server/routines_in_flight.h"
#include "routing/rpc/impl/server/server_routines.h"
#include "routing/rpc/wire/interfaces.h"
#include "routing/rpc/wire/string_binding.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/threading/critical_section.h"

namespace plx::event_routing::rpc::impl {

namespace {

bool is_nil(const UUID& uuid) {
  static const UUID nil{};
  return std::memcmp(&uuid, &nil, sizeof(UUID)) == 0;
}

// The ad-hoc mapping table and the binding cache; the table withdraws what is still published at exit.
struct process_tables {
  threading::critical_section lock;
  std::map<std::wstring, std::vector<std::shared_ptr<shared_binding>>> ad_hoc;  // by object UUID text
  std::map<std::wstring, std::shared_ptr<shared_binding>> bindings;             // by string binding

  ~process_tables() {
    for (auto& [key, list] : ad_hoc) {
      UUID object{};
      std::wstring text = key;
      if (list.empty() || UuidFromStringW(text.data(), &object) != RPC_S_OK) continue;
      std::vector<RPC_BINDING_HANDLE> handles;
      for (const auto& binding : list) handles.push_back(binding->get());
      unregister_published(handles, object);
    }
  }

  static void unregister_published(const std::vector<RPC_BINDING_HANDLE>& handles, UUID object);
};

process_tables& tables() {
  static process_tables instance;
  return instance;
}

// A binding vector of the handles (the runtime's structure holds them in place).
std::vector<unsigned char> binding_vector(const std::vector<RPC_BINDING_HANDLE>& handles) {
  std::vector<unsigned char> storage(sizeof(RPC_BINDING_VECTOR) + handles.size() * sizeof(RPC_BINDING_HANDLE));
  auto* vector = reinterpret_cast<RPC_BINDING_VECTOR*>(storage.data());
  vector->Count = static_cast<ULONG>(handles.size());
  for (std::size_t i = 0; i < handles.size(); ++i) vector->BindingH[i] = handles[i];
  return storage;
}

struct object_vector {
  explicit object_vector(UUID object) : uuid(object) { vector.Count = 1, vector.Uuid[0] = &uuid; }
  UUID_VECTOR* get() { return is_nil(uuid) ? nullptr : &vector; }
  UUID uuid;
  UUID_VECTOR vector{};
};

void process_tables::unregister_published(const std::vector<RPC_BINDING_HANDLE>& handles, UUID object) {
  auto storage = binding_vector(handles);
  object_vector objects(object);
  RpcEpUnregister(&wire::AdHocEventRpc_server, reinterpret_cast<RPC_BINDING_VECTOR*>(storage.data()), objects.get());
}

}  // namespace

shared_binding::~shared_binding() {
  if (handle_) RpcBindingFree(&handle_);
}

std::shared_ptr<tasklib::keep_registered> RegisterIfc(RPC_SERVER_INTERFACE& interface_spec, const UUID& type,
                                                      const std::shared_ptr<bool>& registration_flag) {
  InstallServerRoutines();
  UUID manager = type;
  const bool typed = !is_nil(type);
  const RPC_STATUS status =
      RpcServerRegisterIf2(&interface_spec, typed ? &manager : nullptr, typed ? interface_spec.DefaultManagerEpv : nullptr,
                           RPC_IF_AUTOLISTEN, RPC_C_LISTEN_MAX_CALLS_DEFAULT, 0xFFFFFFFF, nullptr);
  if (status != RPC_S_OK) {
    throw exceptions::fatal(static_cast<int>(status), "plx::event_routing::rpc::impl::RegisterIfc: Cannot register RPC ifc");
  }
  RPC_SERVER_INTERFACE* spec = &interface_spec;
  return tasklib::make_reg_cookie([spec, manager, typed, flag = registration_flag]() mutable {
    if (flag) *flag = false;
    flag.reset();
    // The unregistration waits for the interface's calls: on a routine's own thread it would wait for itself,
    // so there it runs on a task of its own, done once the routine has returned.
    auto unregister = [spec, manager, typed]() mutable {
      RpcServerUnregisterIfEx(spec, typed ? &manager : nullptr, 1);
    };
    if (!InRoutine()) {
      unregister();
      return;
    }
    tasklib::submit(tasklib::GetTaskProcessor(), "plx::event_routing::rpc unregistration", std::move(unregister));
  });
}

std::shared_ptr<tasklib::keep_registered> RegisterObject(const UUID& object, UUID& type) {
  type = UUID{};
  if (is_nil(object)) return nullptr;
  UUID target = object;
  CoCreateGuid(&type);
  const RPC_STATUS status = RpcObjectSetType(&target, &type);
  if (status != RPC_S_OK) {
    throw exceptions::fatal(static_cast<int>(status),
                            "plx::event_routing::rpc::impl::RegisterObject: RpcObjectSetType failed.");
  }
  return tasklib::make_reg_cookie([target]() mutable { RpcObjectSetType(&target, nullptr); });
}

void RegisterEndpointInterfaces(const full_endpoint_descr& description, const std::shared_ptr<bool>& flag,
                                tasklib::registrations& set) {
  try {
    UUID type{};
    set.add(RegisterObject(description.object_uuid, type));
    for (RPC_SERVER_INTERFACE* spec : {&wire::EventRoutingRpcV1_server, &wire::EventRoutingRpcControl_server,
                                       &wire::DriftonRoutingRpcV3_server, &wire::AdHocEventRpc_server,
                                       &wire::EventRoutingRpcV5_server}) {
      set.add(RegisterIfc(*spec, type, flag));
    }
  } catch (...) {
    set.clear();
    throw;
  }
  *flag = true;
}

void RegisterAdHocEndpointMapping(const full_endpoint_descr& description) {
  const std::wstring key = UuidToWstring(description.object_uuid);
  std::shared_ptr<shared_binding> binding = GetSharedBinding(description);
  process_tables& t = tables();
  const std::lock_guard<threading::critical_section> guard(t.lock);
  auto& list = t.ad_hoc[key];
  list.push_back(binding);
  std::vector<RPC_BINDING_HANDLE> handles;
  for (const auto& b : list) handles.push_back(b->get());
  auto storage = binding_vector(handles);
  object_vector objects(description.object_uuid);
  RpcEpRegisterW(&wire::AdHocEventRpc_server, reinterpret_cast<RPC_BINDING_VECTOR*>(storage.data()), objects.get(),
                 nullptr);
}

void UnregisterAdHocEndpointMapping(const full_endpoint_descr& description) {
  const std::wstring key = UuidToWstring(description.object_uuid);
  std::shared_ptr<shared_binding> binding = GetSharedBinding(description);
  process_tables& t = tables();
  const std::lock_guard<threading::critical_section> guard(t.lock);
  auto& list = t.ad_hoc[key];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->get() != binding->get()) continue;
    list.erase(it);
    process_tables::unregister_published({binding->get()}, description.object_uuid);
    return;
  }
}

std::shared_ptr<shared_binding> GetSharedBinding(const full_endpoint_descr& description) {
  process_tables& t = tables();
  const std::lock_guard<threading::critical_section> guard(t.lock);
  auto& entry = t.bindings[description.object_binding];
  if (!entry || !entry->get()) entry = std::make_shared<shared_binding>(CreateBinding(description));
  return entry;
}

RPC_BINDING_HANDLE CreateBinding(const full_endpoint_descr& description) {
  std::wstring text = description.object_binding;
  RPC_BINDING_HANDLE binding = nullptr;
  const RPC_STATUS status = RpcBindingFromStringBindingW(text.data(), &binding);
  if (status != RPC_S_OK) {
    SetLastError(static_cast<DWORD>(status));
    return nullptr;
  }
  return binding;
}

}  // namespace plx::event_routing::rpc::impl
