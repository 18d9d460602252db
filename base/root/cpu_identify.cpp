// Processor identification: the announced features of CPUID and the vendor's tuning rules.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/root/cpu_detection_steps.h"
#include "base/root/cpu_features.h"

namespace plx::root {
namespace {

using namespace cpu;

enum class vendor_id { other, amd, intel, centaur, zhaoxin, hygon };

// Family and model as stored: the extended field shifted left by 12 bits on top of the base field.
constexpr std::uint32_t family_of(std::uint32_t f) { return f < 0xF ? f : 0xF + ((f - 0xF) << 12); }
constexpr std::uint32_t model_of(std::uint32_t m) { return (m & 0xF) + ((m >> 4) << 12); }

constexpr bool bit(std::uint32_t word, int n) { return (word >> n) & 1; }

vendor_id vendor_from(const char* text) {
  if (std::memcmp(text, "AuthenticAMD", 12) == 0) return vendor_id::amd;
  if (std::memcmp(text, "GenuineIntel", 12) == 0 || std::memcmp(text, "GenuineIotel", 12) == 0)
    return vendor_id::intel;
  if (std::memcmp(text, "CentaurHauls", 12) == 0) return vendor_id::centaur;
  if (std::memcmp(text, "  Shanghai  ", 12) == 0) return vendor_id::zhaoxin;
  if (std::memcmp(text, "HygonGenuine", 12) == 0) return vendor_id::hygon;
  return vendor_id::other;
}

void put_regs(char* out, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::memcpy(out, &a, 4);
  std::memcpy(out + 4, &b, 4);
  std::memcpy(out + 8, &c, 4);
}

bool is_one_of(std::uint32_t model, std::initializer_list<std::uint32_t> models) {
  for (auto m : models)
    if (model == model_of(m)) return true;
  return false;
}

std::uint32_t vendor_tuning(vendor_id vendor, std::uint32_t family, std::uint32_t model, std::uint32_t features) {
  const bool intel = vendor == vendor_id::intel, amd = vendor == vendor_id::amd;
  const bool hygon = vendor == vendor_id::hygon, centaur = vendor == vendor_id::centaur;
  const bool zhaoxin = vendor == vendor_id::zhaoxin;
  std::uint32_t t = 0;
  if (intel) t |= kIntel;
  if ((amd && (family < 5 || (family == 5 && (model < 6 || model == 10)))) || (intel && family < 6) ||
      (centaur && (family < 6 || (family == 6 && model < 15))))
    t |= kOldProcessor;
  if (intel && family == 6) {
    if (is_one_of(model, {0x1C, 0x26, 0x27, 0x35, 0x36})) t |= kLowPower | kOldProcessor;
    if (is_one_of(model, {0x37, 0x4A, 0x4C, 0x4D})) t |= kLowPower;
    if (is_one_of(model, {0x2A, 0x2D, 0x3A, 0x3E, 0x4F})) t |= kSandyBridge;
  }
  if (features & kPclmul) {
    const bool intel_fast = intel && family == 6 &&
                            (is_one_of(model, {0x3C, 0x3D}) || model >= model_of(0x3F)) &&
                            !(t & (kLowPower | kSandyBridge)) && !is_one_of(model, {0x5C, 0x5F, 0x7A});
    if (hygon || centaur || zhaoxin || (amd && family >= family_of(0x16)) || intel_fast) t |= kFastPclmul;
  }
  if ((features & kSse42) && (hygon || (amd && family >= family_of(0x16)) || intel)) t |= kFastSse42;
  if (features & kSsse3) {
    const bool intel_fast = intel && !(t & kLowPower) && !is_one_of(model, {0x16, 0x0F});
    if (hygon || centaur || zhaoxin || (amd && family >= family_of(0x17)) || intel_fast) t |= kFastSsse3;
  }
  return t;
}

}  // namespace

DWORD DetectCpuFeatures(DWORD* signature, char* vendor, char* brand, char* hypervisor, CpuFeatures* features,
                        const cpu_probe_source& source) {
  char vendor_text[13] = {}, brand_text[49] = {}, hypervisor_text[13] = {};
  CpuFeatures words;
  DWORD sig = 0;
  if (source.cpuid_available()) {
    const auto leaf0 = source.cpuid(0, 0);
    put_regs(vendor_text, leaf0.ebx, leaf0.edx, leaf0.ecx);
    const std::uint32_t max_leaf = leaf0.eax;
    detail::cpuid_regs leaf1{}, leaf7{}, leaf7_1{}, ext1{};
    if (max_leaf >= 1) leaf1 = source.cpuid(1, 0);
    if (max_leaf >= 7) {
      leaf7 = source.cpuid(7, 0);
      leaf7_1 = source.cpuid(7, 1);
    }
    const std::uint32_t max_ext = source.cpuid(0x80000000u, 0).eax;
    if (max_ext >= 0x80000001u && max_ext <= 0x8000FFFFu) ext1 = source.cpuid(0x80000001u, 0);
    sig = leaf1.eax;

    const std::uint32_t c = leaf1.ecx, d = leaf1.edx, b7 = leaf7.ebx, c7 = leaf7.ecx, d7 = leaf7.edx;
    std::uint32_t& f = words.features;
    const std::pair<bool, std::uint32_t> announced[] = {
        {bit(d, 0), kFpu},        {bit(d, 23), kMmx},      {bit(d, 25), kSse},       {bit(d, 26), kSse2},
        {bit(c, 0), kSse3},       {bit(c, 9), kSsse3},     {bit(c, 19), kSse41},     {bit(c, 20), kSse42},
        {bit(c, 25), kAes},       {bit(c, 1), kPclmul},    {bit(c, 28), kAvx},       {bit(b7, 5), kAvx2},
        {bit(b7, 3), kBmi1},      {bit(b7, 8), kBmi2},     {bit(c, 23), kPopcnt},    {bit(b7, 19), kAdx},
        {bit(c, 30), kRdrand},    {bit(b7, 29), kSha},     {bit(leaf7_1.eax, 0), kSha512},
        {bit(b7, 16), kAvx512f},  {bit(b7, 30), kAvx512bw}, {bit(b7, 17), kAvx512dq}, {bit(b7, 31), kAvx512vl},
        {bit(c7, 1), kAvx512vbmi}, {bit(b7, 28), kAvx512cd}, {bit(c7, 6), kAvx512vbmi2}, {bit(b7, 21), kAvx512ifma},
    };
    for (const auto& [present, mask] : announced)
      if (present) f |= mask;

    const vendor_id vendor_kind = vendor_from(vendor_text);
    if (vendor_kind == vendor_id::amd && (f & kAvx) && bit(ext1.ecx, 11)) f |= kXop;

    const std::uint32_t family = ((sig >> 8) & 0xF) + (((sig >> 20) & 0xFF) << 12);
    const std::uint32_t model = ((sig >> 4) & 0xF) + (((sig >> 16) & 0xF) << 12);
    std::uint32_t& t = words.tuning;
    t = vendor_tuning(vendor_kind, family, model, f);
    if (bit(b7, 18)) t |= kRdseed;
    if (bit(d7, 23)) t |= kAvx512fp16;
    if (bit(b7, 9)) t |= kErms;

    if (max_ext >= 0x80000004u && max_ext <= 0x8000FFFFu) {
      for (std::uint32_t i = 0; i < 3; ++i) {
        const auto r = source.cpuid(0x80000002u + i, 0);
        put_regs(brand_text + 16 * i, r.eax, r.ebx, r.ecx);
        std::memcpy(brand_text + 16 * i + 12, &r.edx, 4);
      }
    }
    if (bit(leaf7_1.edx, 19) && max_leaf >= 0x24) {
      const std::uint32_t e = source.cpuid(0x24, 0).ebx;
      const std::uint32_t version = e & 0xFF;
      if (version >= 1 && bit(e, 16)) t |= (version & 7) << 16;
      if (bit(e, 16) && bit(e, 17)) t |= bit(e, 18) ? kAvx10With512 : kAvx10Only256;
    }
    if (bit(c, 31)) {
      const auto hv = source.cpuid(0x40000000u, 0);
      put_regs(hypervisor_text, hv.ebx, hv.ecx, hv.edx);
    }

    detail::verify_features(words, {bit(c, 27)}, source);
    if (words.features & kSse) {
      const CpuFeatures padlock = DetectPadlock(sig, source);
      words.features |= padlock.features;
      words.tuning |= padlock.tuning;
    }
  }
  if (signature) *signature = sig;
  if (vendor) std::memcpy(vendor, vendor_text, sizeof vendor_text);
  if (brand) std::memcpy(brand, brand_text, sizeof brand_text);
  if (hypervisor) std::memcpy(hypervisor, hypervisor_text, sizeof hypervisor_text);
  if (features) *features = words;
  return 0;
}

}  // namespace plx::root
