/*
 * Keeps the count of stored bytes per drive in a region that the machine's processes share. The
 * public functions first look up the drive's sizes in the profile and leave early when there are
 * none; with_slot then maps the region on first need, locks it and runs the change on the drive's
 * slot. Free bytes are not stored but worked out from the slot's base and growth. g_lock guards
 * only this process's pointer to the mapping, while the mutex inside the region guards the counts.
 */
#include "platform/volumes/detail/volume_space.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/objects/detail/shared_region.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {
namespace {

constexpr std::uint32_t k_space_magic = 0x56535043;  // "VSPC"
constexpr std::uint32_t k_space_version = 1;

struct volume_slot {
  std::uint64_t base_free;  // the profile's "free" the count started from
  std::int64_t grown;       // bytes stored since then; negative when more went away than came
};

struct space_region {
  std::uint32_t magic;
  std::uint32_t version;
  pthread_mutex_t lock;
  volume_slot slots[26];
};

struct space_mapping {
  explicit space_mapping(const std::string& file) {
    const auto ready = [](const void* p) {
      const auto* r = static_cast<const space_region*>(p);
      return r->magic == k_space_magic && r->version == k_space_version;
    };
    const auto init = [](void* p) {
      auto* r = static_cast<space_region*>(p);
      init_robust_mutex(r->lock);
      r->version = k_space_version;
      // The magic is written last, behind the fence, because ready takes it as the sign that the
      // region can be used. Written earlier, it could let another process lock a mutex that is not
      // set up yet.
      std::atomic_thread_fence(std::memory_order_release);
      r->magic = k_space_magic;
    };
    region = static_cast<space_region*>(map_shared_region(file, sizeof(space_region), ready, init));
  }
  ~space_mapping() { unmap_shared_region(region, sizeof(space_region)); }
  space_mapping(const space_mapping&) = delete;
  space_mapping& operator=(const space_mapping&) = delete;

  space_region* region = nullptr;
};

std::mutex g_lock;
std::shared_ptr<space_mapping> g_current;

// On detach the mapping is dropped, so the next call maps the file under the root of the machine
// that is current by then.
const bool k_registered = [] {
  register_detach_hook([] {
    std::lock_guard<std::mutex> g(g_lock);
    g_current.reset();
  });
  return true;
}();

// Callers get a shared pointer, so the region stays mapped while they use it even if the detach
// hook resets g_current in the meantime.
std::shared_ptr<space_mapping> current_mapping() {
  (void)k_registered;
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_current) {
    auto m = std::make_shared<space_mapping>((current_machine().root() / "volume_space.shm").string());
    if (!m->region) {
      std::fprintf(stderr, "platform: cannot map the machine's volume space\n");
      std::abort();
    }
    g_current = std::move(m);
  }
  return g_current;
}

struct volume_size {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};

// Both letter cases lead to the same profile entry. Each level is checked to be an object before
// it is indexed, and a drive with a missing or non-integer size counts as having none.
std::optional<volume_size> sizes_of(wchar_t drive) {
  const wchar_t u = drive >= L'a' && drive <= L'z' ? static_cast<wchar_t>(drive - L'a' + L'A') : drive;
  if (u < L'A' || u > L'Z') return std::nullopt;
  const Json::Value& volumes = current_machine().profile().document["volumes"];
  if (!volumes.isObject()) return std::nullopt;
  const Json::Value& volume = volumes[std::string(1, static_cast<char>(u))];
  if (!volume.isObject() || !volume["total"].isUInt64() || !volume["free"].isUInt64()) return std::nullopt;
  return volume_size{volume["total"].asUInt64(), volume["free"].asUInt64()};
}

// Valid only for a letter that sizes_of has accepted; then c and C both give 2 and the index stays
// within the 26 slots.
std::size_t slot_index(wchar_t drive) {
  return static_cast<std::size_t>((drive >= L'a' ? drive - L'a' : drive - L'A'));
}

// Runs `body` on the drive's slot under the region's lock, the slot started again when its base is not the
// profile's "free".
template <typename Body>
auto with_slot(wchar_t drive, const volume_size& size, Body body) {
  const auto mapping = current_mapping();
  space_region& r = *mapping->region;
  lock_robust_mutex(r.lock);
  volume_slot& slot = r.slots[slot_index(drive)];
  if (slot.base_free != size.free) slot = volume_slot{size.free, 0};
  auto result = body(slot);
  pthread_mutex_unlock(&r.lock);
  return result;
}

// With base_free 100 and total 120, a growth of 30 leaves 70, one of 130 leaves 0, and one of -50
// would leave 150 but is capped at 120. The cap is base_free where the profile gives more free
// than total.
std::uint64_t free_of(const volume_slot& slot, const volume_size& size) {
  const std::int64_t left = static_cast<std::int64_t>(slot.base_free) - slot.grown;
  if (left <= 0) return 0;
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(left), std::max(size.total, slot.base_free));
}

}  // namespace

std::optional<std::uint64_t> volume_free_bytes(wchar_t drive) {
  const auto size = sizes_of(drive);
  if (!size) return std::nullopt;
  return with_slot(drive, *size, [&](volume_slot& slot) { return free_of(slot, *size); });
}

DWORD claim_volume_bytes(wchar_t drive, std::uint64_t bytes) {
  const auto size = sizes_of(drive);
  if (!size || bytes == 0) return ERROR_SUCCESS;
  return with_slot(drive, *size, [&](volume_slot& slot) -> DWORD {
    // The check and the addition happen under one hold of the region's lock, so two processes
    // cannot both claim the same last bytes.
    if (bytes > free_of(slot, *size)) return ERROR_DISK_FULL;
    slot.grown += static_cast<std::int64_t>(bytes);
    return ERROR_SUCCESS;
  });
}

void release_volume_bytes(wchar_t drive, std::uint64_t bytes) {
  const auto size = sizes_of(drive);
  if (!size || bytes == 0) return;
  with_slot(drive, *size, [&](volume_slot& slot) {
    // No lower bound here: files that were there before the count began are released without ever
    // having been claimed, which takes grown below zero.
    slot.grown -= static_cast<std::int64_t>(bytes);
    // with_slot keeps the body's result in a variable, so the body has to return some value.
    return 0;
  });
}

// Going from 100 to 160 claims 60, and from 160 to 100 releases 60. Equal sizes release 0, which
// changes nothing.
DWORD resize_on_volume(wchar_t drive, std::uint64_t old_size, std::uint64_t new_size) {
  if (new_size > old_size) return claim_volume_bytes(drive, new_size - old_size);
  release_volume_bytes(drive, old_size - new_size);
  return ERROR_SUCCESS;
}

// Must run before the file is removed, since the size comes from the file itself. lstat keeps a
// symbolic link from releasing its target's bytes, and a link count above 1 means that another
// name still holds the data.
void release_host_file(wchar_t drive, const std::filesystem::path& host) {
  if (!sizes_of(drive)) return;
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return;
  release_volume_bytes(drive, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace plx::platform::detail
