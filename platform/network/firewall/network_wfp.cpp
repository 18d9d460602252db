// The filtering platform's management calls over the objects kept below the BFE service's key.
#include "platform/network/firewall/network_wfp.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/com/com.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::iequals;

// Emulates the management side of the filtering platform on top of registry keys, one subkey per
// object. An engine handle is a heap-allocated session, and an enumeration handle is a snapshot
// that the Enum calls page through. Reads go through stored(), which hides what the session has
// deleted in its open transaction; deletions either remove the key at once or wait in the session
// until the commit. Arrays given to callers are registered in a process-wide map under a lock, and
// FwpmFreeMemory0 looks up there how to release them. The exported functions mostly choose a kind,
// a filter and an error code for the shared helpers.
constexpr const wchar_t* k_persistent = L"SYSTEM\\CurrentControlSet\\Services\\BFE\\Parameters\\Policy\\Persistent\\";
constexpr std::uint32_t k_session_magic = 0x57465053;  // "WFPS"
constexpr std::uint32_t k_enum_magic = 0x57465045;     // "WFPE"

// The values index k_kind_names, so the two lists must keep the same order.
enum kind { provider, sublayer, callout, filter };
const wchar_t* const k_kind_names[] = {L"Provider", L"SubLayer", L"Callout", L"Filter"};

// The key is in the canonical form of text_of, while provider_key and layer are the registry's own
// text, in whatever case it was written. An absent value is an empty string.
struct object {
  kind type;
  std::wstring key, name, provider_key, layer;
};

// Both handle structs start with their magic, so a handle of the other kind is read at the same
// place and refused by its number.
struct session {
  std::uint32_t magic = k_session_magic;
  bool in_transaction = false;
  // Pairs of kind and canonical key; the kind is held as an int and cast back at the commit.
  // Outside a transaction the set is empty.
  std::set<std::pair<int, std::wstring>> pending;  // deleted in the open transaction
};

// The objects are copied when the enumerator is made, so later deletions do not change what it
// returns. next never passes objects.size().
struct enumerator {
  std::uint32_t magic = k_enum_magic;
  std::vector<object> objects;
  std::size_t next = 0;
};

session* session_of(HANDLE h) {
  auto* s = static_cast<session*>(h);
  return s && s->magic == k_session_magic ? s : nullptr;
}
enumerator* enumerator_of(HANDLE h) {
  auto* e = static_cast<enumerator*>(h);
  return e && e->magic == k_enum_magic ? e : nullptr;
}

// Gives upper-case hex in braces, 38 characters and the terminator, which fits the 40 of the
// buffer. Keys are compared as text, so each must come through here.
std::wstring text_of(const GUID& g) {
  wchar_t buffer[40];
  std::swprintf(buffer, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buffer;
}

GUID guid_of(const std::wstring& text) {
  GUID g{};
  CLSIDFromString(text.c_str(), &g);
  return g;
}

// Returns an empty text on any failure, and so also for a value longer than 511 characters, which
// does not fit the buffer with its terminator.
std::wstring value_of(HKEY key, const wchar_t* subkey, const wchar_t* name) {
  wchar_t data[512];
  DWORD bytes = sizeof(data);
  if (RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS) return {};
  return data;
}

// The stored objects of a kind that the session has not deleted.
std::vector<object> stored(const session& s, kind type) {
  std::vector<object> out;
  HKEY key = nullptr;
  const std::wstring path = std::wstring(k_persistent) + k_kind_names[type];
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    // Reset on each pass, because the call overwrites it with the length of the name it read.
    DWORD chars = 64;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Parsing and printing again brings a subkey name in lower case to the form that pending and
    // delete_by_key compare with.
    std::wstring canonical = text_of(guid_of(name));
    if (s.pending.count({type, canonical})) continue;
    out.push_back({type, canonical, value_of(key, name, L"Name"), value_of(key, name, L"Provider"),
                   value_of(key, name, L"Layer")});
  }
  RegCloseKey(key);
  return out;
}

bool remove_stored(kind type, const std::wstring& key) {
  const std::wstring path = std::wstring(k_persistent) + k_kind_names[type] + L"\\" + key;
  return RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS;
}

// Looks the key up through stored(), so a second deletion of the same object within one
// transaction returns the missing code, just as for an object that never existed.
DWORD delete_by_key(HANDLE engine, kind type, const GUID* key, DWORD missing) {
  session* s = session_of(engine);
  if (!s || !key) return ERROR_INVALID_PARAMETER;
  const std::wstring text = text_of(*key);
  for (const object& o : stored(*s, type)) {
    if (o.key != text) continue;
    // Inside a transaction the key is only noted, and the registry stays as it is until the
    // commit.
    if (s->in_transaction) {
      s->pending.insert({type, text});
      return ERROR_SUCCESS;
    }
    return remove_stored(type, text) ? ERROR_SUCCESS : missing;
  }
  return missing;
}

DWORD make_enumerator(HANDLE engine, kind type, const GUID* provider_key, const GUID* layer, HANDLE* out) {
  session* s = session_of(engine);
  if (!s || !out) return ERROR_INVALID_PARAMETER;
  auto* e = new enumerator;
  for (object& o : stored(*s, type)) {
    // Compared without regard to case, since the stored text may be in lower case while text_of
    // writes upper case. A null provider or layer means no restriction.
    if (provider_key && !iequals(o.provider_key, text_of(*provider_key))) continue;
    if (layer && !iequals(o.layer, text_of(*layer))) continue;
    e->objects.push_back(std::move(o));
  }
  *out = e;
  return ERROR_SUCCESS;
}

wchar_t* copy(const std::wstring& text) {
  auto* out = new wchar_t[text.size() + 1];
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The arrays handed out and how each is released, for FwpmFreeMemory0.
std::mutex g_blocks_lock;
// Allocated once and never destroyed, so it can still be used while static objects are torn down
// at exit. Callers hold g_blocks_lock.
std::map<void*, std::function<void()>>& blocks() {
  static auto* map = new std::map<void*, std::function<void()>>;
  return *map;
}

// Fills the fields all kinds share and leaves those of the kind to fill. With 5 objects and 2
// requested, successive calls return 2, 2 and 1 entries, then success with a null array and a
// count of 0.
template <class T, class Fill>
DWORD next_entries(HANDLE engine, HANDLE handle, UINT32 requested, T*** entries, UINT32* returned, Fill fill) {
  enumerator* e = enumerator_of(handle);
  if (!session_of(engine) || !e || !entries || !returned) return ERROR_INVALID_PARAMETER;
  *entries = nullptr;
  *returned = 0;
  const std::size_t count = std::min<std::size_t>(requested, e->objects.size() - e->next);
  if (count == 0) return ERROR_SUCCESS;
  // The array is followed by its entries, so that one free releases it all.
  auto** array = new T*[count + 1];
  for (std::size_t i = 0; i < count; ++i) {
    const object& o = e->objects[e->next++];
    T* entry = new T{};
    entry->displayData.name = copy(o.name);
    entry->displayData.description = nullptr;
    entry->providerKey = o.provider_key.empty() ? nullptr : new GUID(guid_of(o.provider_key));
    fill(*entry, o);
    array[i] = entry;
  }
  // The release function below has no count and walks up to this null, hence the extra slot.
  array[count] = nullptr;
  {
    std::lock_guard<std::mutex> g(g_blocks_lock);
    blocks()[array] = [array] {
      for (T** p = array; *p; ++p) {
        delete[] (*p)->displayData.name;
        delete (*p)->providerKey;
        delete *p;
      }
      delete[] array;
    };
  }
  *entries = array;
  *returned = static_cast<UINT32>(count);
  return ERROR_SUCCESS;
}

// Arrays already handed out stay valid, because their entries hold copies and not pointers into
// the enumerator.
DWORD destroy_enumerator(HANDLE engine, HANDLE handle) {
  enumerator* e = enumerator_of(handle);
  if (!session_of(engine) || !e) return ERROR_INVALID_PARAMETER;
  e->magic = 0;
  delete e;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD WINAPI FwpmEngineOpen0(const wchar_t* server, UINT32, SEC_WINNT_AUTH_IDENTITY_W*, const FWPM_SESSION0*,
                             HANDLE* engine) {
  if (!engine || (server && *server)) return ERROR_INVALID_PARAMETER;
  *engine = new session;
  return ERROR_SUCCESS;
}

// Uncommitted deletions exist only in the session's pending set, so dropping the session leaves
// the registry untouched.
DWORD WINAPI FwpmEngineClose0(HANDLE engine) {
  session* s = session_of(engine);
  if (!s) return ERROR_INVALID_PARAMETER;
  s->magic = 0;
  delete s;
  return ERROR_SUCCESS;
}

DWORD WINAPI FwpmTransactionBegin0(HANDLE engine, UINT32) {
  session* s = session_of(engine);
  if (!s) return ERROR_INVALID_PARAMETER;
  if (s->in_transaction) return FWP_E_TXN_IN_PROGRESS;
  s->in_transaction = true;
  return ERROR_SUCCESS;
}

DWORD WINAPI FwpmTransactionCommit0(HANDLE engine) {
  session* s = session_of(engine);
  if (!s) return ERROR_INVALID_PARAMETER;
  if (!s->in_transaction) return FWP_E_NO_TXN_IN_PROGRESS;
  const Json::Value& fails = plx::platform::current_machine().profile().document["network"]["wfp_commit_fails"];
  // Tested before any key is removed, so a failed commit changes nothing in the registry. It also
  // ends the transaction, and the caller must begin a new one to retry. A setting that is not a
  // boolean counts as false.
  if (fails.isBool() && fails.asBool()) {
    s->pending.clear();
    s->in_transaction = false;
    return FWP_E_TXN_ABORTED;
  }
  for (const auto& [type, key] : s->pending) remove_stored(static_cast<kind>(type), key);
  s->pending.clear();
  s->in_transaction = false;
  return ERROR_SUCCESS;
}

DWORD WINAPI FwpmTransactionAbort0(HANDLE engine) {
  session* s = session_of(engine);
  if (!s) return ERROR_INVALID_PARAMETER;
  if (!s->in_transaction) return FWP_E_NO_TXN_IN_PROGRESS;
  s->pending.clear();
  s->in_transaction = false;
  return ERROR_SUCCESS;
}

DWORD WINAPI FwpmFilterCreateEnumHandle0(HANDLE engine, const FWPM_FILTER_ENUM_TEMPLATE0* t, HANDLE* out) {
  session* s = session_of(engine);
  if (!s) return ERROR_INVALID_PARAMETER;
  if (t) {
    bool layer_used = false;
    // Looks at the layer alone, not the provider: a layer that holds only another provider's
    // filters passes and gives an empty enumeration. Filters deleted in the open transaction do
    // not count, so removing a layer's last one makes the next call fail here.
    for (const object& o : stored(*s, filter)) layer_used = layer_used || iequals(o.layer, text_of(t->layerKey));
    if (!layer_used) return FWP_E_LAYER_NOT_FOUND;
  }
  return make_enumerator(engine, filter, t ? t->providerKey : nullptr, t ? &t->layerKey : nullptr, out);
}
DWORD WINAPI FwpmFilterEnum0(HANDLE engine, HANDLE e, UINT32 n, FWPM_FILTER0*** entries, UINT32* returned) {
  return next_entries(engine, e, n, entries, returned, [](FWPM_FILTER0& f, const object& o) {
    f.filterKey = guid_of(o.key);
    f.layerKey = guid_of(o.layer);
  });
}
DWORD WINAPI FwpmFilterDeleteByKey0(HANDLE engine, const GUID* key) {
  return delete_by_key(engine, filter, key, FWP_E_FILTER_NOT_FOUND);
}
DWORD WINAPI FwpmFilterDestroyEnumHandle0(HANDLE engine, HANDLE e) { return destroy_enumerator(engine, e); }

// Unlike for filters, a layer without callouts is no error and gives an empty enumerator.
DWORD WINAPI FwpmCalloutCreateEnumHandle0(HANDLE engine, const FWPM_CALLOUT_ENUM_TEMPLATE0* t, HANDLE* out) {
  return make_enumerator(engine, callout, t ? t->providerKey : nullptr, t ? &t->layerKey : nullptr, out);
}
DWORD WINAPI FwpmCalloutEnum0(HANDLE engine, HANDLE e, UINT32 n, FWPM_CALLOUT0*** entries, UINT32* returned) {
  return next_entries(engine, e, n, entries, returned, [](FWPM_CALLOUT0& c, const object& o) {
    c.calloutKey = guid_of(o.key);
    c.applicableLayer = guid_of(o.layer);
  });
}
DWORD WINAPI FwpmCalloutDeleteByKey0(HANDLE engine, const GUID* key) {
  return delete_by_key(engine, callout, key, FWP_E_CALLOUT_NOT_FOUND);
}
DWORD WINAPI FwpmCalloutDestroyEnumHandle0(HANDLE engine, HANDLE e) { return destroy_enumerator(engine, e); }

DWORD WINAPI FwpmSubLayerCreateEnumHandle0(HANDLE engine, const FWPM_SUBLAYER_ENUM_TEMPLATE0* t, HANDLE* out) {
  return make_enumerator(engine, sublayer, t ? t->providerKey : nullptr, nullptr, out);
}
DWORD WINAPI FwpmSubLayerEnum0(HANDLE engine, HANDLE e, UINT32 n, FWPM_SUBLAYER0*** entries, UINT32* returned) {
  return next_entries(engine, e, n, entries, returned,
                      [](FWPM_SUBLAYER0& l, const object& o) { l.subLayerKey = guid_of(o.key); });
}
DWORD WINAPI FwpmSubLayerDeleteByKey0(HANDLE engine, const GUID* key) {
  return delete_by_key(engine, sublayer, key, FWP_E_SUBLAYER_NOT_FOUND);
}
DWORD WINAPI FwpmSubLayerDestroyEnumHandle0(HANDLE engine, HANDLE e) { return destroy_enumerator(engine, e); }

DWORD WINAPI FwpmProviderDeleteByKey0(HANDLE engine, const GUID* key) {
  return delete_by_key(engine, provider, key, FWP_E_PROVIDER_NOT_FOUND);
}

void WINAPI FwpmFreeMemory0(void** p) {
  if (!p || !*p) return;
  std::function<void()> release;
  {
    std::lock_guard<std::mutex> g(g_blocks_lock);
    const auto found = blocks().find(*p);
    if (found == blocks().end()) return;
    // The entry is taken out under the lock but run after it is let go, so the freeing does not
    // hold up other threads. A pointer that is not registered is left as it is.
    release = std::move(found->second);
    blocks().erase(found);
  }
  release();
  *p = nullptr;
}
