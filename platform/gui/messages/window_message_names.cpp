// RegisterWindowMessageW: the machine's table of registered message names, <root>/message_names.shm, mapped
// by every process so that one name has one id machine-wide. Names are kept upper-cased in UTF-8 and the
// table is emptied in a new boot, as Windows forgets its registrations at a restart.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/objects/detail/shared_region.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/gui/messages/window_messages.h"

namespace {

using namespace plx::platform::detail;

// Gives each message name an id by its position in a table shared through a mapped file. A
// registration folds the name to its key, takes the process's mapping, locks the table across
// processes, clears it if the boot has changed, then finds the key or appends it. The mapping is
// made on first use and dropped by a detach hook.
constexpr std::uint32_t k_names_magic = 0x4D534E4D;  // "MSNM"
constexpr std::uint32_t k_names_version = 1;
constexpr std::size_t k_max_name_chars = 255;  // the longest atom name
// 255 characters of up to 4 bytes make 1020; the other 4 leave room for the terminator, 1024 in
// all.
constexpr std::size_t k_name_bytes = 4 * k_max_name_chars + 4;  // UTF-8, terminated
// Ids run from the first registered one up to 0xFFFF, so this many names fit.
constexpr std::size_t k_max_names = 0x10000 - k_first_registered_message;

// The layout is shared by every process that maps the file: a change to a field or size needs a
// new version number.
struct name_region {
  std::uint32_t magic;
  std::uint32_t version;
  pthread_mutex_t lock;
  char boot_id[64];
  std::uint32_t count;
  char names[k_max_names][k_name_bytes];  // sparse: pages are touched as names are added
};

struct name_mapping {
  explicit name_mapping(const std::string& file) {
    const auto ready = [](const void* p) {
      const auto* r = static_cast<const name_region*>(p);
      return r->magic == k_names_magic && r->version == k_names_version;
    };
    const auto init = [](void* p) {
      auto* r = static_cast<name_region*>(p);
      init_robust_mutex(r->lock);
      r->version = k_names_version;
      std::atomic_thread_fence(std::memory_order_release);
      // Written last, after the fence, so that a process that sees the magic also finds the lock
      // and version set up.
      r->magic = k_names_magic;
    };
    region = static_cast<name_region*>(map_shared_region(file, sizeof(name_region), ready, init));
  }
  ~name_mapping() { unmap_shared_region(region, sizeof(name_region)); }
  name_mapping(const name_mapping&) = delete;
  name_mapping& operator=(const name_mapping&) = delete;

  name_region* region = nullptr;
};

// Guards only this process's pointer; the table itself is guarded by the lock inside the region.
std::mutex g_lock;
std::shared_ptr<name_mapping> g_current;

const bool k_registered = [] {
  plx::platform::register_detach_hook([] {
    std::lock_guard<std::mutex> g(g_lock);
    // Drops only this reference: a registration under way holds its own, and the region is
    // unmapped when the last one goes.
    g_current.reset();
  });
  return true;
}();

std::shared_ptr<name_mapping> current_mapping() {
  (void)k_registered;
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_current) {
    auto m = std::make_shared<name_mapping>(
        (plx::platform::current_machine().root() / "message_names.shm").string());
    if (!m->region) {
      std::fprintf(stderr, "platform: cannot map the machine's message names\n");
      std::abort();
    }
    g_current = std::move(m);
  }
  return g_current;
}

}  // namespace

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring_view text(name);
  if (text.size() > k_max_name_chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Names that differ only in case share a key, so "Refresh" and "REFRESH" get one id.
  const std::string key = plx::platform::to_utf8(plx::platform::upcase(text));
  const std::shared_ptr<name_mapping> mapping = current_mapping();
  name_region& r = *mapping->region;
  lock_robust_mutex(r.lock);
  const std::string& boot = plx::platform::current_machine().boot_id();
  // Compares no more than the 63 characters that the stored id can hold, so a longer boot id still
  // matches its cut copy.
  if (boot.compare(0, sizeof(r.boot_id) - 1, r.boot_id) != 0) {
    r.count = 0;
    const std::size_t n = std::min(boot.size(), sizeof(r.boot_id) - 1);
    std::memcpy(r.boot_id, boot.data(), n);
    r.boot_id[n] = '\0';
  }
  UINT id = 0;
  // The position is the id: the third name, at index 2, has the first id plus 2. Entries must
  // therefore never move within a boot.
  for (std::uint32_t i = 0; i < r.count && !id; ++i) {
    if (key == r.names[i]) id = k_first_registered_message + i;
  }
  if (!id && r.count < k_max_names) {
    // The name is copied before the count grows, so an entry cut short by a dying process is not
    // counted.
    std::memcpy(r.names[r.count], key.c_str(), key.size() + 1);
    id = k_first_registered_message + r.count++;
  }
  pthread_mutex_unlock(&r.lock);
  // Id 0 here means that the name is new and the table is full.
  if (!id) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return id;
}
