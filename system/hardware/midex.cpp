#include "system/hardware/midex.h"

#include <cstring>

#include "base/crypto/md5.h"
#include "base/cpu/cpuid.h"
#include "system/hardware/disk_serials.h"
#include "system/hardware/smbios_info.h"
#include "platform/windows.h"

namespace plx::utils {

namespace {

struct cache_entry {
  bool computed = false;
  std::uint8_t fingerprint[16] = {};
  std::uint8_t digests[32] = {};
  MidexComponents components;
};

void host_cpuid(std::uint32_t leaf, std::uint32_t regs[4]) {
  const root::detail::cpuid_regs r = root::detail::cpuid(leaf);
  regs[0] = r.eax;
  regs[1] = r.ebx;
  regs[2] = r.ecx;
  regs[3] = r.edx;
}

struct midex_cache {
  midex_cache() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock{};
  cache_entry variants[2];
  std::int64_t bios_date = 0;
  bool bios_date_valid = false;
  cpuid_function cpuid = host_cpuid;
};

// Never destroyed: exit actions of other modules may still ask.
midex_cache& cache() {
  static midex_cache* const instance = new midex_cache;
  return *instance;
}

class lock_guard {
 public:
  explicit lock_guard(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~lock_guard() { LeaveCriticalSection(section_); }
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// MD5 over the components fed to it, each also named in the map; 16 zero bytes when nothing was fed.
class component_digest {
 public:
  explicit component_digest(MidexComponents& map) : map_(map) { root::md5_init(&context_); }
  void add(const char* name, const std::uint8_t* data, std::size_t size) {
    root::md5_update(&context_, data, size);
    map_[name].assign(data, data + size);
    fed_ = true;
  }
  void add(const char* name, const std::string& text) {
    if (!text.empty()) add(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  bool fed() const { return fed_; }
  void finish(std::uint8_t out[16]) {
    if (fed_)
      root::md5_final(&context_, out);
    else
      std::memset(out, 0, 16);
  }

 private:
  MidexComponents& map_;
  root::md5_context context_{};
  bool fed_ = false;
};

void hardware_components(const SmbiosIdentity& s, bool variant1, component_digest& d) {
  d.add("SystemInformationSN", s.SystemInformationSN);
  d.add("BoardInformationSN", s.BoardInformationSN);
  d.add("BoardInformationTAG", s.BoardInformationTAG);
  if (variant1) {
    d.add("EnclosureInformatonSN", s.EnclosureInformatonSN);
    d.add("EnclosureInformatonTAG", s.EnclosureInformatonTAG);
    d.add("ProcessorSN", s.ProcessorSN);
    d.add("ProcessorTAG", s.ProcessorTAG);
    d.add("MemoryPN", s.MemoryPN);
    d.add("MemorySN", s.MemorySN);
    d.add("MemoryTAG", s.MemoryTAG);
    d.add("BatterySN", s.BatterySN);
    d.add("PowerSupplyPN", s.PowerSupplyPN);
    d.add("PowerSupplySN", s.PowerSupplySN);
    d.add("PowerSupplyTAG", s.PowerSupplyTAG);
  }
  // The binary identifiers count whenever the table was read, even when all zero.
  if (s.result == 0) {
    d.add("SystemUUID", s.SystemUUID, sizeof(s.SystemUUID));
    if (variant1) d.add("ProcessorID", s.ProcessorID, sizeof(s.ProcessorID));
  }
}

void copy_out(const cache_entry& e, std::uint8_t* fingerprint16, std::uint8_t* digests32, MidexComponents* components) {
  if (fingerprint16) std::memcpy(fingerprint16, e.fingerprint, 16);
  if (digests32) std::memcpy(digests32, e.digests, 32);
  if (components) *components = e.components;
}

}  // namespace

DWORD ComputeMidex(DWORD variant, std::uint8_t* fingerprint16, std::uint8_t* digests32, MidexComponents* components) {
  if (variant != 1 && variant != 2) return ERROR_NOT_SUPPORTED;
  midex_cache& c = cache();
  lock_guard hold(&c.lock);
  cache_entry& entry = c.variants[variant - 1];
  if (entry.computed) {
    copy_out(entry, fingerprint16, digests32, components);
    return 0;
  }

  cache_entry fresh;
  std::string majority;
  if (variant == 1 || DisksMayBeQueried(c.cpuid)) majority = MajorityDiskSerial(CollectDiskSerials());
  component_digest disk(fresh.components);
  if (!majority.empty()) {
    disk.add("DiskMajoritySN", majority);
  } else if (variant == 2) {
    std::uint8_t guid[16];
    if (GetSystemVolumeGuid(guid) == 0) disk.add("SystemVolumeGUID", guid, sizeof guid);
  }
  disk.finish(fresh.digests);

  const SmbiosIdentity smbios = ReadSmbiosInfo();
  component_digest hardware(fresh.components);
  hardware_components(smbios, variant == 1, hardware);
  hardware.finish(fresh.digests + 16);

  root::md5_compute(fresh.digests, sizeof(fresh.digests), fresh.fingerprint);
  fresh.computed = disk.fed() || hardware.fed();
  entry = fresh;
  copy_out(entry, fingerprint16, digests32, components);
  if (smbios.result == 0) {
    c.bios_date = smbios.BiosReleaseDate;
    c.bios_date_valid = true;
  }
  return 0;
}

DWORD ComputeMidexVariant1(std::uint8_t* fingerprint16, std::uint8_t* digests32) {
  return ComputeMidex(1, fingerprint16, digests32, nullptr);
}

bool LastBiosReleaseDate(std::int64_t* seconds) {
  midex_cache& c = cache();
  lock_guard hold(&c.lock);
  if (c.bios_date_valid && seconds) *seconds = c.bios_date;
  return c.bios_date_valid;
}

void SetMidexCpuid(cpuid_function cpuid) {
  midex_cache& c = cache();
  lock_guard hold(&c.lock);
  c.cpuid = cpuid ? cpuid : host_cpuid;
}

void ResetMidexCache() {
  midex_cache& c = cache();
  lock_guard hold(&c.lock);
  for (auto& e : c.variants) e = cache_entry{};
  c.bios_date_valid = false;
}

}  // namespace plx::utils
