// The processor lines of the statistics report: the processor's name and its CPUID signature.
#include <cstdio>

#include "base/cpu/cpuid.h"
#include "telemetry/installer/processor_description.h"
#include "telemetry/stats/facts/machine_facts.h"

namespace plx::stats {

namespace {

enum Register { kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3 };

bool Bit(const std::uint32_t (&regs)[4], Register r, int bit) { return (regs[r] >> bit) & 1u; }

void Read(std::uint32_t leaf, std::uint32_t (&out)[4]) {
  const root::detail::cpuid_regs r = root::detail::cpuid(leaf);
  out[kEax] = r.eax;
  out[kEbx] = r.ebx;
  out[kEcx] = r.ecx;
  out[kEdx] = r.edx;
}

}  // namespace

int SimdLevel(const CpuidLeaves& c) {
  struct Step {
    const std::uint32_t (*regs)[4];
    Register r;
    int bit;
  };
  const Step ladder[] = {
      {&c.leaf1, kEdx, 23},  // MMX
      {&c.leaf1, kEdx, 25},  // SSE
      {&c.leaf1, kEdx, 26},  // SSE2
      {&c.leaf1, kEcx, 0},   // SSE3
      {&c.leaf1, kEcx, 9},   // SSSE3
      {&c.leaf1, kEcx, 19},  // SSE4.1
      {&c.leaf1, kEcx, 20},  // SSE4.2
      {&c.leaf1, kEcx, 25},  // AES
      {&c.leaf1, kEcx, 28},  // AVX
      {&c.leaf7, kEbx, 5},   // AVX2
      {&c.leaf7, kEbx, 16},  // AVX-512F
      {&c.leaf7, kEcx, 1},   // AVX-512 VBMI
  };
  int level = 0;
  for (const Step& step : ladder) {
    if (!Bit(*step.regs, step.r, step.bit)) break;
    ++level;
  }
  return level;
}

std::string FormatCpuSignature(const CpuidLeaves& c, DWORD processors) {
  char letter = static_cast<char>(c.leaf0[kEdx] >> 24);
  if (letter == ' ') letter = static_cast<char>(c.leaf0[kEcx] & 0xFF);
  char word[5] = {};
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(c.leaf0[kEcx] >> (8 * i));
    word[i] = byte <= 32 ? '_' : static_cast<char>(byte);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%c%x,%x;%.4s,%x", letter, static_cast<unsigned>(SimdLevel(c)),
                static_cast<unsigned>(processors), word, static_cast<unsigned>(c.leaf1[kEax]));
  return text;
}

bool GetCpuSignature(std::string& signature) {
  signature.clear();
  if (!root::detail::cpuid_available()) return false;
  CpuidLeaves leaves{};
  Read(0, leaves.leaf0);
  Read(1, leaves.leaf1);
  if (leaves.leaf0[kEax] >= 7) Read(7, leaves.leaf7);
  signature = FormatCpuSignature(leaves, ProcessorCount());
  return true;
}

bool GetCpuName(std::wstring& name) { return GetProcessorDescription(name); }

}  // namespace plx::stats
