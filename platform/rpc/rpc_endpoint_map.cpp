// The endpoint mapper: one JSON file of the machine's published bindings ("rpc/endpoints.json" in the
// machine root), read and written under an exclusive lock of "rpc/endpoints.lock". Each entry names its
// process with its start time, so that entries of processes that ended are never listed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <json/json.h>

#include "platform/objects/detail/kernel_region.h"
#include "platform/rpc/detail/rpc_runtime.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;
using namespace plx::platform::detail::rpc;

namespace {

struct map_entry {
  GUID interface_uuid{};
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  GUID object{};
  std::wstring endpoint;
  std::wstring annotation;
  std::int32_t pid = 0;
  std::uint64_t start = 0;
};

// The map file under its lock for the life of the object.
class locked_map {
 public:
  locked_map() {
    folder_ = open_rpc_folder();
    if (folder_ < 0) return;
    lock_ = ::openat(folder_, "endpoints.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX) != 0) {
      ::close(lock_);
      lock_ = -1;
    }
  }
  ~locked_map() {
    if (lock_ >= 0) ::close(lock_);
    if (folder_ >= 0) ::close(folder_);
  }
  bool ok() const { return lock_ >= 0; }

  std::vector<map_entry> read() const {
    std::vector<map_entry> entries;
    std::ifstream in(folder_path(folder_, "endpoints.json"));
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isArray()) return entries;
    for (const Json::Value& item : root) {
      if (!item.isObject()) continue;
      map_entry e;
      if (!parse_uuid(plx::platform::from_utf8(item["if"].asString()), e.interface_uuid) ||
          !parse_uuid(plx::platform::from_utf8(item["object"].asString()), e.object)) {
        continue;
      }
      e.major = static_cast<std::uint16_t>(item["major"].asUInt());
      e.minor = static_cast<std::uint16_t>(item["minor"].asUInt());
      e.endpoint = plx::platform::from_utf8(item["endpoint"].asString());
      e.annotation = plx::platform::from_utf8(item["annotation"].asString());
      e.pid = item["pid"].asInt();
      e.start = item["start"].asUInt64();
      entries.push_back(std::move(e));
    }
    return entries;
  }

  void write(const std::vector<map_entry>& entries) const {
    Json::Value root(Json::arrayValue);
    for (const map_entry& e : entries) {
      Json::Value item;
      item["if"] = plx::platform::to_utf8(uuid_text(e.interface_uuid));
      item["major"] = e.major;
      item["minor"] = e.minor;
      item["object"] = plx::platform::to_utf8(uuid_text(e.object));
      item["endpoint"] = plx::platform::to_utf8(e.endpoint);
      item["annotation"] = plx::platform::to_utf8(e.annotation);
      item["pid"] = e.pid;
      item["start"] = static_cast<Json::UInt64>(e.start);
      root.append(item);
    }
    const std::string temporary = folder_path(folder_, "endpoints.json.new");
    {
      std::ofstream out(temporary, std::ios::trunc);
      out << Json::writeString(Json::StreamWriterBuilder(), root);
      if (!out) return;
    }
    std::rename(temporary.c_str(), folder_path(folder_, "endpoints.json").c_str());
  }

 private:
  int folder_ = -1;
  int lock_ = -1;
};

bool live(const map_entry& e) { return process_alive(e.pid, e.start); }

// The (interface, object, endpoint) triples that a registration names.
std::vector<map_entry> named_entries(RPC_IF_HANDLE interface_handle, RPC_BINDING_VECTOR* bindings,
                                     UUID_VECTOR* objects, RPC_STATUS& status) {
  std::vector<map_entry> out;
  status = RPC_S_OK;
  RPC_IF_ID id{};
  if (!bindings || RpcIfInqId(interface_handle, &id) != RPC_S_OK) {
    status = RPC_S_INVALID_ARG;
    return out;
  }
  for (ULONG b = 0; b < bindings->Count; ++b) {
    client_binding* binding = as_client_binding(bindings->BindingH[b]);
    if (!binding) {
      status = RPC_S_INVALID_BINDING;
      return {};
    }
    const ULONG object_count = objects && objects->Count ? objects->Count : 1;
    for (ULONG o = 0; o < object_count; ++o) {
      map_entry e;
      e.interface_uuid = id.Uuid;
      e.major = id.VersMajor;
      e.minor = id.VersMinor;
      if (objects && objects->Count && objects->Uuid[o]) e.object = *objects->Uuid[o];
      e.endpoint = binding->endpoint;
      e.pid = self_pid();
      e.start = self_start_ticks();
      out.push_back(std::move(e));
    }
  }
  return out;
}

bool same_place(const map_entry& a, const map_entry& b) {
  return same_uuid(a.interface_uuid, b.interface_uuid) && a.major == b.major && same_uuid(a.object, b.object) &&
         a.endpoint == b.endpoint;
}

struct inquiry {
  std::vector<map_entry> entries;
  std::size_t next = 0;
};

}  // namespace

namespace {

// Rewrites the map without dead entries and without those that `named` says go, then adds `added`.
RPC_STATUS rewrite_map(RPC_IF_HANDLE interface_handle, RPC_BINDING_VECTOR* bindings, UUID_VECTOR* objects,
                       const std::function<bool(const map_entry& old, const map_entry& named)>& goes, bool add,
                       const wchar_t* annotation) {
  RPC_STATUS status;
  std::vector<map_entry> named = named_entries(interface_handle, bindings, objects, status);
  if (status != RPC_S_OK) return status;
  locked_map map;
  if (!map.ok()) return RPC_S_OUT_OF_MEMORY;
  std::vector<map_entry> entries = map.read();
  std::erase_if(entries, [&](const map_entry& e) {
    if (!live(e)) return true;
    for (const map_entry& n : named) {
      if (goes(e, n)) return true;
    }
    return false;
  });
  if (add) {
    for (map_entry& n : named) {
      n.annotation = annotation ? annotation : L"";
      entries.push_back(std::move(n));
    }
  }
  map.write(entries);
  return RPC_S_OK;
}

}  // namespace

namespace plx::platform::detail::rpc {

bool mapped_endpoint(const GUID& interface_uuid, std::uint16_t major, std::uint16_t minor, const GUID& object,
                     std::wstring& endpoint) {
  locked_map map;
  if (!map.ok()) return false;
  for (const map_entry& e : map.read()) {
    if (!live(e) || !same_uuid(e.interface_uuid, interface_uuid) || e.major != major || e.minor < minor) continue;
    if (!is_nil(object) && !same_uuid(e.object, object)) continue;
    endpoint = e.endpoint;
    return true;
  }
  return false;
}

}  // namespace plx::platform::detail::rpc

RPC_STATUS WINAPI RpcEpRegisterW(RPC_IF_HANDLE interface_handle, RPC_BINDING_VECTOR* bindings, UUID_VECTOR* objects,
                                 RPC_WSTR annotation) {
  return rewrite_map(interface_handle, bindings, objects, same_place, true, annotation);
}

RPC_STATUS WINAPI RpcEpUnregister(RPC_IF_HANDLE interface_handle, RPC_BINDING_VECTOR* bindings, UUID_VECTOR* objects) {
  return rewrite_map(
      interface_handle, bindings, objects,
      [](const map_entry& e, const map_entry& n) { return same_place(e, n) && e.pid == n.pid && e.start == n.start; },
      false, nullptr);
}

RPC_STATUS WINAPI RpcMgmtEpEltInqBegin(RPC_BINDING_HANDLE ep_binding, unsigned long inquiry_type, RPC_IF_ID* if_id,
                                       unsigned long vers_option, UUID* object, RPC_EP_INQ_HANDLE* context) {
  if (ep_binding || !context) return RPC_S_INVALID_ARG;
  if (inquiry_type > 3 || ((inquiry_type & 1) && !if_id) || ((inquiry_type & 2) && !object)) return RPC_S_INVALID_ARG;
  locked_map map;
  if (!map.ok()) return RPC_S_OUT_OF_MEMORY;
  auto found = std::make_unique<inquiry>();
  for (const map_entry& e : map.read()) {
    if (!live(e)) continue;
    if (inquiry_type & 1) {
      if (!same_uuid(e.interface_uuid, if_id->Uuid)) continue;
      const bool compatible = e.major == if_id->VersMajor && e.minor >= if_id->VersMinor;
      const bool exact = e.major == if_id->VersMajor && e.minor == if_id->VersMinor;
      if ((vers_option == 2 && !compatible) || (vers_option == 3 && !exact) ||
          (vers_option == 4 && e.major != if_id->VersMajor)) {
        continue;
      }
    }
    if ((inquiry_type & 2) && !same_uuid(e.object, *object)) continue;
    found->entries.push_back(e);
  }
  *context = found.release();
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcMgmtEpEltInqNextW(RPC_EP_INQ_HANDLE context, RPC_IF_ID* if_id, RPC_BINDING_HANDLE* binding,
                                       UUID* object, RPC_WSTR* annotation) {
  auto* found = static_cast<inquiry*>(context);
  if (!found) return RPC_S_INVALID_ARG;
  if (found->next >= found->entries.size()) return RPC_X_NO_MORE_ENTRIES;
  const map_entry& e = found->entries[found->next++];
  if (if_id) *if_id = RPC_IF_ID{e.interface_uuid, e.major, e.minor};
  if (object) *object = e.object;
  if (binding) {
    auto made = std::make_unique<client_binding>();
    made->endpoint = e.endpoint;
    made->object = e.object;
    *binding = made.release();
  }
  if (annotation) {
    *annotation = static_cast<wchar_t*>(std::malloc((e.annotation.size() + 1) * sizeof(wchar_t)));
    if (*annotation) std::memcpy(*annotation, e.annotation.c_str(), (e.annotation.size() + 1) * sizeof(wchar_t));
  }
  return RPC_S_OK;
}

RPC_STATUS WINAPI RpcMgmtEpEltInqDone(RPC_EP_INQ_HANDLE* context) {
  if (!context) return RPC_S_INVALID_ARG;
  delete static_cast<inquiry*>(*context);
  *context = nullptr;
  return RPC_S_OK;
}
