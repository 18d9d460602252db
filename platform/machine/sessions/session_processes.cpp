// WTSEnumerateProcessesW over the machine's process table: every running process with its session, image
// name and token user, in one LocalAlloc block (records, then SIDs, then names) as Windows hands it out.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/processes/detail/process_object.h"
#include "platform/security/detail/security_token.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/machine/sessions/session_processes.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;

namespace {

struct listed {
  DWORD session = 0;
  DWORD pid = 0;
  std::wstring name;
  sid_image user;
  std::uint64_t created = 0;
};

std::wstring file_name_of(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

}  // namespace

BOOL WINAPI WTSEnumerateProcessesW(HANDLE server, DWORD reserved, DWORD version, PWTS_PROCESS_INFOW* processes,
                                   DWORD* count) {
  if (server != WTS_CURRENT_SERVER_HANDLE) {
    SetLastError(ERROR_BAD_NETPATH);
    return FALSE;
  }
  if (reserved != 0 || version != 1 || !processes || !count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<listed> list;
  {
    auto mapping = process_kernel();
    kernel_lock lock(*mapping);
    kernel_region& r = lock.region();
    sweep_dead_processes(r);
    for (const auto& p : r.processes) {
      if (p.state != process_state::running) continue;
      const token_identity who = process_identity_token(p);
      list.push_back({who.session, static_cast<DWORD>(p.pid), file_name_of(plx::platform::from_utf8(p.image)),
                      who.user, p.create_filetime});
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const listed& a, const listed& b) { return a.created < b.created; });
  std::size_t sid_bytes = 0;
  std::size_t name_chars = 0;
  for (const auto& p : list) {
    sid_bytes += (p.user.size() + 7) / 8 * 8;
    name_chars += p.name.size() + 1;
  }
  const std::size_t header = list.size() * sizeof(WTS_PROCESS_INFOW);
  auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, header + sid_bytes + name_chars * sizeof(wchar_t) + 1));
  if (!block) return FALSE;
  auto* info = reinterpret_cast<WTS_PROCESS_INFOW*>(block);
  BYTE* sids = block + header;
  auto* text = reinterpret_cast<wchar_t*>(sids + sid_bytes);
  for (std::size_t i = 0; i < list.size(); ++i) {
    info[i].SessionId = list[i].session;
    info[i].ProcessId = list[i].pid;
    info[i].pUserSid = nullptr;
    if (!list[i].user.empty()) {
      std::memcpy(sids, list[i].user.data(), list[i].user.size());
      info[i].pUserSid = sids;
      sids += (list[i].user.size() + 7) / 8 * 8;
    }
    info[i].pProcessName = text;
    std::wmemcpy(text, list[i].name.c_str(), list[i].name.size() + 1);
    text += list[i].name.size() + 1;
  }
  *processes = info;
  *count = static_cast<DWORD>(list.size());
  return TRUE;
}
