// The processor topology of the profile (GetLogicalProcessorInformationEx) and the shared user data page.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/machine/system_info/system_info.h"

namespace {

constexpr DWORD k_record_size =
    offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) + sizeof(PROCESSOR_RELATIONSHIP);

KAFFINITY bits(DWORD first, DWORD count) {
  const KAFFINITY ones = count >= 64 ? ~KAFFINITY{0} : (KAFFINITY{1} << count) - 1;
  return ones << first;
}

SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX record(LOGICAL_PROCESSOR_RELATIONSHIP kind, DWORD first, DWORD count,
                                               bool smt) {
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX r;
  std::memset(&r, 0, sizeof r);
  r.Relationship = kind;
  r.Size = k_record_size;
  r.Processor.Flags = smt ? LTP_PC_SMT : 0;
  r.Processor.GroupCount = 1;
  r.Processor.GroupMask[0].Mask = bits(first, count);
  return r;
}

std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX> records(LOGICAL_PROCESSOR_RELATIONSHIP relationship) {
  const auto& p = plx::platform::current_machine().profile();
  const DWORD n = std::clamp<DWORD>(p.processors, 1, 64);
  const DWORD per_core = std::max<DWORD>(p.threads_per_core, 1);
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX> out;
  if (relationship == RelationProcessorCore || relationship == RelationAll) {
    for (DWORD first = 0; first < n; first += per_core) {
      const DWORD count = std::min(per_core, n - first);
      out.push_back(record(RelationProcessorCore, first, count, count > 1));
    }
  }
  if (relationship == RelationProcessorPackage || relationship == RelationAll) {
    out.push_back(record(RelationProcessorPackage, 0, n, per_core > 1));
  }
  return out;
}

// The page, and whether it still shows the machine the process was attached to when it was filled.
struct shared_page {
  std::mutex lock;
  std::atomic<bool> current{false};
  alignas(8) unsigned char bytes[plx::platform::k_shared_user_data_size] = {};
};

shared_page& page() {
  static auto* p = [] {
    auto* created = new shared_page;
    plx::platform::register_detach_hook([created] { created->current.store(false); });
    return created;
  }();
  return *p;
}

USHORT native_architecture_code(const std::wstring& architecture) {
  if (architecture == L"x86") return PROCESSOR_ARCHITECTURE_INTEL;
  if (architecture == L"arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  return PROCESSOR_ARCHITECTURE_AMD64;
}

}  // namespace

BOOL WINAPI GetLogicalProcessorInformationEx(LOGICAL_PROCESSOR_RELATIONSHIP relationship,
                                             PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX buffer, PDWORD length) {
  switch (relationship) {
    case RelationProcessorCore:
    case RelationProcessorPackage:
    case RelationAll: break;
    case RelationNumaNode:
    case RelationCache:
    case RelationGroup: SetLastError(ERROR_NOT_SUPPORTED); return FALSE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (!length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto list = records(relationship);
  const DWORD needed = static_cast<DWORD>(list.size()) * k_record_size;
  if (!buffer || *length < needed) {
    *length = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  for (const auto& r : list) {
    std::memcpy(out, &r, k_record_size);
    out += k_record_size;
  }
  *length = needed;
  return TRUE;
}

namespace plx::platform {

const void* shared_user_data() {
  shared_page& p = page();
  if (!p.current.load()) {
    std::lock_guard guard(p.lock);
    if (!p.current.load()) {
      const USHORT arch = native_architecture_code(current_machine().profile().architecture);
      std::memcpy(p.bytes + k_shared_native_architecture, &arch, sizeof arch);
      p.current.store(true);
    }
  }
  return p.bytes;
}

}  // namespace plx::platform
