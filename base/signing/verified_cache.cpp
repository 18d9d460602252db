#include "base/signing/verified_cache.h"

#include "base/root/tracker/usn_tracker.h"
#include "base/signing/signature_kinds.h"
#include "platform/base/errors.h"

namespace plx::root {
namespace {

// What the tracker answers for a marked file that has not changed since.
constexpr DWORD kMarkedAndUnchanged = 1;

}  // namespace

bool cache_wanted(std::uint32_t flags, std::uint32_t ignored) {
  if (flags & verify_flags::never_cache) return false;
  if (flags & verify_flags::always_cache) return true;
  return (flags & verify_flags::key_group & ~ignored) == verify_flags::use_cache;
}

bool is_marked_verified(CGenericFile& file) {
  FileHandleRecord* record = file.HandleRecord();
  if (!record) return false;
  const HANDLE device = GetUsnTrackerDevice();
  if (!device) return false;
  const UsnTrackerTarget target{file.Path().c_str(), nullptr, record};
  DWORD answer = 0;
  return UsnTrackerQuery(device, &target, &answer) == ERROR_SUCCESS && answer == kMarkedAndUnchanged;
}

void mark_verified(CGenericFile& file) {
  FileHandleRecord* record = file.HandleRecord();
  if (!record || !file.DeniesWriters()) return;
  const HANDLE device = GetUsnTrackerDevice();
  if (!device) return;
  const UsnTrackerTarget target{file.Path().c_str(), nullptr, record};
  // A failed mark only costs the next check its shortcut.
  UsnTrackerMark(device, &target);
}

}  // namespace plx::root
