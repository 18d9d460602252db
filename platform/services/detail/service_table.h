// The service control manager's state for one boot: <root>/services.shm, mapped by every process of the
// machine, holds the registered services with their configuration as registered, their status, the process
// of a service of ours and the control in flight to it. One robust process-shared mutex guards it; `seq` is
// a futex word bumped on every change a waiter could be waiting for (a status set, a control posted or
// answered, a dispatcher connected). `refs` counts each process's open handles to each record, so that a
// service marked for delete stays until the last handle of a live process is closed. The region carries the boot id it was filled in: the first lock in
// another boot empties it and registers the services of the registry again.
//
// Thread safety: hold a service_lock around every access to the table; wait without it.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/services/service_manager/services.h"

namespace plx::platform::detail {

constexpr std::uint32_t k_service_magic = 0x53455256;  // "SERV"
constexpr std::uint32_t k_service_version = 2;
constexpr std::size_t k_max_services = 512;
constexpr std::size_t k_max_service_name_bytes = 784;    // 256 characters in UTF-8, with room to spare
constexpr std::size_t k_max_service_image_bytes = 2080;  // an image path with arguments, UTF-8
constexpr std::size_t k_max_service_refs = 4096;

constexpr std::uint32_t k_service_delete_pending = 0x1;
constexpr std::uint32_t k_service_ours = 0x2;        // the current or last run was a process of ours
constexpr std::uint32_t k_service_connected = 0x4;   // that process called StartServiceCtrlDispatcherW
constexpr std::uint64_t k_never = ~std::uint64_t{0};

struct shared_service {
  std::uint32_t used;
  std::uint32_t flags;
  std::uint64_t id;  // tells a re-created service of the same name apart
  char name[k_max_service_name_bytes];  // as registered
  char image[k_max_service_image_bytes];
  DWORD type;
  DWORD start_type;
  DWORD error_control;
  SERVICE_STATUS status;
  // A service that only changes state: the state its pending state ends in, and when (machine uptime ms).
  DWORD pending_target;
  std::uint64_t pending_until;
  // A service of ours: its process and the control handed to it.
  std::int32_t pid;
  std::uint64_t start_ticks;
  std::uint32_t control_posted;  // request number; the dispatcher answers by setting control_answered to it
  std::uint32_t control_answered;
  DWORD control_code;
  DWORD control_result;
  // Failure actions: failures counted since the last reset, the time of the last one, a restart due.
  DWORD failures;
  std::uint64_t last_failure;
  std::uint64_t restart_at;  // k_never: none
  DWORD status_queries;
};

// The open handles of one process to one service record.
struct service_handle_ref {
  std::uint64_t service_id;  // 0: free
  std::int32_t pid;
  std::uint32_t count;
  std::uint64_t start_ticks;
};

struct service_region {
  std::uint32_t magic;
  std::uint32_t version;
  pthread_mutex_t lock;
  alignas(4) std::uint32_t seq;
  std::uint64_t next_id;
  char boot_id[64];
  shared_service services[k_max_services];
  service_handle_ref refs[k_max_service_refs];
};

class service_mapping;

// Locks the current machine's table, filling it first when it belongs to another boot.
class service_lock {
 public:
  service_lock();
  ~service_lock();
  service_lock(const service_lock&) = delete;
  service_lock& operator=(const service_lock&) = delete;
  service_region& region() { return *region_; }
  const std::shared_ptr<service_mapping>& mapping() const { return mapping_; }

 private:
  std::shared_ptr<service_mapping> mapping_;
  service_region* region_;
};

// The table's futex word, for waiting without the lock.
std::uint32_t& service_seq(service_mapping& m);

// Lock held. Matching is without regard to case.
shared_service* find_service(service_region& r, std::wstring_view name);
// A free record filled with the configuration and the stopped state; nullptr when the table is full.
shared_service* add_service(service_region& r, std::wstring_view name, DWORD type, DWORD start_type,
                            DWORD error_control, std::wstring_view image);
std::wstring service_name(const shared_service& s);
std::wstring service_image(const shared_service& s);
// Replaces the record's image path (cut to the record's room).
void set_service_image(shared_service& s, std::wstring_view image);
void notify_services(service_region& r);

// This process's handle count on a record (lock held). add_handle_ref is false when the table is full.
bool add_handle_ref(service_region& r, std::uint64_t id);
void drop_handle_ref(service_region& r, std::uint64_t id);
// Whether a live process still holds a handle to the record; references of ended processes go.
bool has_open_handles(service_region& r, std::uint64_t id);

// Machine milliseconds since boot.
std::uint64_t service_clock();

// The behaviour the profile gives a service that only changes state.
struct simulated_behaviour {
  std::int64_t pending_ms = 500;  // negative: the pending state never ends
  DWORD controls_accepted = SERVICE_ACCEPT_STOP;
};
simulated_behaviour behaviour_of(std::wstring_view name);

// What a start finds at a service's image path (environment references expanded, an unquoted path with
// blanks cut as CreateProcessW cuts it): one of our programs, a Windows program of someone else (a file that
// begins with "MZ"), no file, or a file that is no program. Drivers are never looked for.
// The image path with its environment references expanded; empty when it cannot be.
std::wstring expand_image(std::wstring_view image);
enum class image_kind { ours, foreign, missing, not_a_program };
image_kind classify_image(DWORD type, std::wstring_view image);

// Brings a record up to date (lock held): a pending state whose time has passed ends, a process of ours
// that ended without reporting SERVICE_STOPPED stops the service and takes its failure action, and a
// restart whose delay has passed starts the process again.
void refresh_service(service_region& r, shared_service& s);

// Starts the process of a service of ours (lock held): created suspended, recorded, then resumed. The
// Win32 error of the creation, or ERROR_SUCCESS.
DWORD launch_service_process(service_region& r, shared_service& s);

// Called by ExitProcess before the modules detach: the dispatcher loop of this process never touches the
// table again (it parks, as Windows ends the thread), so the exit can tear the table's mapping down.
void stop_service_dispatcher();

// The registry key of a service, "SYSTEM\CurrentControlSet\Services\<name>".
std::wstring service_key_path(std::wstring_view name);

// Calls `visit` with the open Services key and the name of each key below it.
void for_each_service_key(const std::function<void(HKEY services, const wchar_t* name)>& visit);

// The service's "LaunchProtected" level; 0 when it has none.
DWORD launch_protection(std::wstring_view name);

// The service's "DependOnService" names; empty when its key or the value is missing.
std::vector<std::wstring> service_dependencies(std::wstring_view name);

// The failure actions of the service's "FailureActions" value; no actions when it is missing or malformed.
struct failure_actions {
  DWORD reset_period = 0;
  std::vector<SC_ACTION> actions;
};
failure_actions read_failure_actions(std::wstring_view name);

}  // namespace plx::platform::detail
