/*
 * Keeps the table of services that the processes of one machine share through a mapped file. A
 * service_lock takes the process's cached mapping, locks the mutex inside it and, when the stored
 * boot id is not the machine's, clears the records and fills them from the registry before its
 * caller sees them. The functions that find or add records and count handles work on the region
 * that lock hands out and take no lock themselves. The registry helpers and the image
 * classification feed the refill.
 */
#include "platform/security/detail/access_check.h"
#include "platform/services/detail/service_table.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/detail/process_image.h"
#include "platform/registry/detail/registry_reading.h"
#include "platform/objects/detail/shared_region.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

// Owns one mapping of the table file and unmaps it when the last holder lets go. Copying is off
// because two owners would unmap the same region twice.
class service_mapping {
 public:
  explicit service_mapping(const std::string& file);
  ~service_mapping() { unmap_shared_region(region_, sizeof(service_region)); }
  service_mapping(const service_mapping&) = delete;
  service_mapping& operator=(const service_mapping&) = delete;
  service_region* region() { return region_; }

 private:
  service_region* region_ = nullptr;
};

namespace {

std::mutex g_lock;
// Shared, so that a service_lock still holding the mapping keeps it mapped after the detach hook
// has dropped this reference.
std::shared_ptr<service_mapping> g_current;

// Registers the hook once, while the globals are initialised. After a detach, the next
// current_mapping call maps the table of the machine that is current then.
const bool k_registered = [] {
  register_detach_hook([] {
    std::lock_guard<std::mutex> g(g_lock);
    g_current.reset();
  });
  return true;
}();

std::shared_ptr<service_mapping> current_mapping() {
  (void)k_registered;
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_current) {
    auto m = std::make_shared<service_mapping>((current_machine().root() / "services.shm").string());
    // service_lock uses the region at once and has no error to return, so a failed mapping ends
    // the process here.
    if (!m->region()) {
      std::fprintf(stderr, "platform: cannot map the machine's service table\n");
      std::abort();
    }
    g_current = std::move(m);
  }
  return g_current;
}

// Cuts the text to cap - 1 bytes and terminates it: with a cap of 64, a text of 70 bytes keeps its
// first 63.
void copy_text(char* dst, std::size_t cap, const std::string& src) {
  const std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Writes out only on success, so a caller's default survives a value that is missing or of another
// type or size.
bool read_dword(HKEY key, const wchar_t* name, DWORD& out) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return false;
  }
  out = value;
  return true;
}

// What a boot does with the database: removes the keys of services marked for delete, registers every key
// with a type, and starts what starts with the system unless it is a service of ours (the machine runs none
// of our programs at boot) or its image is missing or no program.
void register_from_registry(service_region& r) {
  const system_scope as_system;
  // Keys are deleted after the enumeration, which goes by index: removing one during it would
  // shift the later keys down and skip some.
  std::vector<std::wstring> deleted;
  for_each_service_key([&r, &deleted](HKEY services, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(services, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD type = 0;
    DWORD start = SERVICE_DEMAND_START;
    DWORD error_control = SERVICE_ERROR_NORMAL;
    DWORD delete_flag = 0;
    if (read_dword(key, L"DeleteFlag", delete_flag) && delete_flag != 0) {
      deleted.emplace_back(name);
    } else if (read_dword(key, L"Type", type)) {
      // The results are ignored on purpose: without these values the service keeps the defaults,
      // demand start and normal error control.
      read_dword(key, L"Start", start);
      read_dword(key, L"ErrorControl", error_control);
      const std::wstring image = text_value(key, L"ImagePath", /*expandable_too=*/true);
      if (shared_service* s = add_service(r, name, type, start, error_control, image)) {
        // Start values up to SERVICE_AUTO_START (2) are boot, system and automatic; demand (3) and
        // disabled (4) leave the record stopped.
        if (start <= SERVICE_AUTO_START && classify_image(type, image) == image_kind::foreign) {
          s->status.dwCurrentState = SERVICE_RUNNING;
          s->status.dwControlsAccepted = behaviour_of(name).controls_accepted;
        }
      }
    }
    RegCloseKey(key);
  });
  for (const std::wstring& name : deleted) RegDeleteTreeW(HKEY_LOCAL_MACHINE, service_key_path(name).c_str());
  for (const std::wstring& name : deleted) RegDeleteKeyW(HKEY_LOCAL_MACHINE, service_key_path(name).c_str());
}

// A pid can be reused after its process ends, so the start time has to match as well.
bool same_process(const service_handle_ref& ref) {
  return ref.pid == self_pid() && ref.start_ticks == self_start_ticks();
}

}  // namespace

service_mapping::service_mapping(const std::string& file) {
  const auto ready = [](const void* p) {
    const auto* r = static_cast<const service_region*>(p);
    return r->magic == k_service_magic && r->version == k_service_version;
  };
  const auto init = [](void* p) {
    auto* r = static_cast<service_region*>(p);
    init_robust_mutex(r->lock);
    r->version = k_service_version;
    std::atomic_thread_fence(std::memory_order_release);
    // Written last, behind the fence, because ready takes the magic as the sign that the mutex and
    // the version are in place.
    r->magic = k_service_magic;
  };
  region_ = static_cast<service_region*>(map_shared_region(file, sizeof(service_region), ready, init));
}

// mapping_ is declared before region_, so it is set when region_ is read from it. Holding it also
// keeps the mutex mapped until the destructor has unlocked it.
service_lock::service_lock() : mapping_(current_mapping()), region_(mapping_->region()) {
  lock_robust_mutex(region_->lock);
  const std::string& boot = current_machine().boot_id();
  // The refill runs under the mutex, so other processes wait and then find the new boot id.
  // next_id is not reset, so new records do not reuse ids given out before the reboot.
  if (boot != region_->boot_id) {
    std::memset(static_cast<void*>(region_->services), 0, sizeof(region_->services));
    std::memset(static_cast<void*>(region_->refs), 0, sizeof(region_->refs));
    copy_text(region_->boot_id, sizeof(region_->boot_id), boot);
    register_from_registry(*region_);
    notify_services(*region_);
  }
}

service_lock::~service_lock() { pthread_mutex_unlock(&region_->lock); }

std::uint32_t& service_seq(service_mapping& m) { return m.region()->seq; }

std::wstring service_name(const shared_service& s) { return from_utf8(s.name); }
std::wstring service_image(const shared_service& s) { return from_utf8(s.image); }

void set_service_image(shared_service& s, std::wstring_view image) { copy_text(s.image, sizeof(s.image), to_utf8(image)); }

// The result points into the shared region, so it is good only while the lock is held; another
// process may change or reuse the record afterwards.
shared_service* find_service(service_region& r, std::wstring_view name) {
  for (auto& s : r.services) {
    if (s.used && iequals(from_utf8(s.name), name)) return &s;
  }
  return nullptr;
}

// Takes the first free slot and does not look for a record of the same name, which is left to the
// caller.
shared_service* add_service(service_region& r, std::wstring_view name, DWORD type, DWORD start_type,
                            DWORD error_control, std::wstring_view image) {
  for (auto& s : r.services) {
    if (s.used) continue;
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    s.used = 1;
    // Raised before use, so ids start at 1 in a zeroed region and 0 can mark a free handle
    // reference.
    s.id = ++r.next_id;
    copy_text(s.name, sizeof(s.name), to_utf8(name));
    copy_text(s.image, sizeof(s.image), to_utf8(image));
    s.type = type;
    s.start_type = start_type;
    s.error_control = error_control;
    s.status.dwServiceType = type;
    s.status.dwCurrentState = SERVICE_STOPPED;
    s.status.dwWin32ExitCode = ERROR_SUCCESS;
    // The zero left by the memset would read as a time long past; k_never says that nothing is
    // due.
    s.pending_until = k_never;
    s.restart_at = k_never;
    return &s;
  }
  return nullptr;
}

void notify_services(service_region& r) { notify_change(r.seq); }

std::uint64_t service_clock() { return current_machine().uptime_ms(); }

// Later layers override earlier ones: the built-in defaults, the numbers directly under
// "services", then the member named like the service. With pending_ms 200 at the top and 50 under
// the service, the result is 50.
simulated_behaviour behaviour_of(std::wstring_view name) {
  simulated_behaviour b;
  const Json::Value& all = current_machine().profile().document["services"];
  if (!all.isObject()) return b;
  if (all["pending_ms"].isNumeric()) b.pending_ms = all["pending_ms"].asInt64();
  if (all["controls_accepted"].isNumeric()) b.controls_accepted = all["controls_accepted"].asUInt();
  for (const std::string& member : all.getMemberNames()) {
    const Json::Value& one = all[member];
    // The general numbers are members of the same object, and this test skips them because they
    // are not objects.
    if (!one.isObject() || !iequals(from_utf8(member), name)) continue;
    if (one["pending_ms"].isNumeric()) b.pending_ms = one["pending_ms"].asInt64();
    if (one["controls_accepted"].isNumeric()) b.controls_accepted = one["controls_accepted"].asUInt();
  }
  return b;
}

std::wstring expand_image(std::wstring_view image) {
  // ExpandEnvironmentStringsW needs a terminated string, which a view does not promise.
  const std::wstring text(image);
  std::vector<wchar_t> expanded(32768, L'\0');
  const DWORD n = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
  // The count includes the terminator. Above 32768 the text did not fit, which is answered like a
  // failure, with an empty string.
  if (n == 0 || n > expanded.size()) return {};
  return expanded.data();
}

image_kind classify_image(DWORD type, std::wstring_view image) {
  if (!(type & SERVICE_WIN32)) return image_kind::foreign;
  const std::wstring command_line = expand_image(image);
  if (command_line.empty()) return image_kind::missing;
  image_search search;
  search.creator_dir = current_machine().system_dir();
  resolved_image found;
  const DWORD rc = resolve_image(nullptr, command_line.c_str(), search, found);
  if (rc == ERROR_SUCCESS) return image_kind::ours;
  // Only ERROR_BAD_EXE_FORMAT leads on to the file's first two bytes; every other error counts as
  // a missing image.
  if (rc != ERROR_BAD_EXE_FORMAT) return image_kind::missing;
  std::ifstream in(found.host_path, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  // A file that cannot be read or is shorter than two bytes fails the count and is no program.
  return in.gcount() == 2 && magic[0] == 'M' && magic[1] == 'Z' ? image_kind::foreign : image_kind::not_a_program;
}

// A free slot can come before this process's own entry, so the first free one is only remembered,
// and used once the whole table has shown no entry. Otherwise one process could get two entries
// for a record.
bool add_handle_ref(service_region& r, std::uint64_t id) {
  service_handle_ref* free_ref = nullptr;
  for (auto& ref : r.refs) {
    if (ref.service_id == id && same_process(ref)) {
      ++ref.count;
      return true;
    }
    if (ref.service_id == 0 && !free_ref) free_ref = &ref;
  }
  if (!free_ref) return false;
  *free_ref = service_handle_ref{id, self_pid(), 1, self_start_ticks()};
  return true;
}

void drop_handle_ref(service_region& r, std::uint64_t id) {
  for (auto& ref : r.refs) {
    if (ref.service_id != id || !same_process(ref)) continue;
    // The last handle frees the whole entry, since a service_id of 0 is what add_handle_ref looks
    // for.
    if (--ref.count == 0) ref = service_handle_ref{};
    return;
  }
}

// Does not stop at the first live holder, so that one call frees the entries of all ended
// processes for this record.
bool has_open_handles(service_region& r, std::uint64_t id) {
  bool open = false;
  for (auto& ref : r.refs) {
    if (ref.service_id != id) continue;
    if (!process_alive(ref.pid, ref.start_ticks)) {
      ref = service_handle_ref{};
    } else {
      open = true;
    }
  }
  return open;
}

void for_each_service_key(const std::function<void(HKEY services, const wchar_t* name)>& visit) {
  const system_scope as_system;
  HKEY services = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services) !=
      ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[257];
    // Set again on each round, because the call replaces it with the length of the name. 257
    // leaves room for 256 characters and the terminator.
    DWORD chars = 257;
    const LSTATUS rc = RegEnumKeyExW(services, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;  // longer than any service name
    if (rc != ERROR_SUCCESS) break;
    visit(services, name);
  }
  RegCloseKey(services);
}

std::wstring service_key_path(std::wstring_view name) {
  return L"SYSTEM\\CurrentControlSet\\Services\\" + std::wstring(name);
}

}  // namespace plx::platform::detail
