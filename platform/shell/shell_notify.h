// The shell's change notifications. Nothing listens on this machine: each SHChangeNotify is appended as a
// JSON line {"event", "flags", "time"} (time: the machine's FILETIME, 100 ns since 1601) to
// <machine root>/shell.log, where tests and tools read it.
//
// Thread safety: every function may be called from any thread and from several processes of one machine.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
constexpr LONG SHCNE_CREATE = 0x00000002;
constexpr LONG SHCNE_DELETE = 0x00000004;
constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
constexpr UINT SHCNF_IDLIST = 0x0000;
constexpr UINT SHCNF_PATHW = 0x0005;
constexpr UINT SHCNF_FLUSH = 0x1000;

// The items are not recorded.
void WINAPI SHChangeNotify(LONG event_id, UINT flags, LPCVOID item1, LPCVOID item2);

namespace plx::platform {

struct shell_notification {
  LONG event = 0;
  UINT flags = 0;
  std::uint64_t time = 0;
};

// Every notification recorded on the current machine, oldest first.
std::vector<shell_notification> recorded_shell_notifications();

}  // namespace plx::platform
