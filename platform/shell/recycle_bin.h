// The Recycle Bin of the machine's drives: each drive keeps what was deleted into it in its "$Recycle.Bin"
// folder. Emptying deletes everything inside that folder (the folder itself stays) and records the call in the
// machine's shell log (shell_notify.h) as {"call": "SHEmptyRecycleBinW", "root", "flags", "time"}. The machine
// shows no confirmation, progress or sound whatever the flags say; they are only recorded.
//
// Thread safety: any thread, several processes of one machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

constexpr DWORD SHERB_NOCONFIRMATION = 0x00000001;
constexpr DWORD SHERB_NOPROGRESSUI = 0x00000002;
constexpr DWORD SHERB_NOSOUND = 0x00000004;

// `root` null or empty: every drive of the machine; else a path on the drive whose bin is emptied ("D:\").
// S_OK when everything inside the bins was deleted; E_INVALIDARG for a root that names no drive of the
// machine (nothing deleted, nothing recorded); else HRESULT_FROM_WIN32 of the first deletion that failed (a
// file held open without delete sharing), the rest still deleted.
HRESULT WINAPI SHEmptyRecycleBinW(HWND window, LPCWSTR root, DWORD flags);

namespace plx::platform {

// A recorded shell call: its name, its root argument as UTF-8 (empty for none) and its flags.
struct shell_call {
  std::string call;
  std::string root;
  DWORD flags = 0;
  std::uint64_t time = 0;
};
// Every shell call recorded on the current machine, oldest first.
std::vector<shell_call> recorded_shell_calls();

}  // namespace plx::platform
