// The parent command lines of installer stubs, and whether the run was started by an online installer: the
// lite stub itself, or an installer whose parent (or, behind a stub with an empty "sfx", whose grandparent)
// is a lite or old stub by its command line.
#include "base/root/queries/process_queries.h"
#include "engine/state/mervik_state.h"
#include "engine/state/command_line/parent_command_line.h"
#include "platform/windows.h"

namespace plx::mervik {

bool ParentCommandLine(DWORD process, DWORD& parent, CommandLine& line) {
  if (root::GetParentProcessId(process, &parent) != ERROR_SUCCESS) return false;
  wchar_t* text = nullptr;
  if (root::GetProcessCommandLine(parent, &text) != ERROR_SUCCESS) return false;
  line.Parse(text, true);
  root::FreeProcessCommandLine(text);
  return true;
}

namespace {

bool IsOnlineStubValue(const std::wstring* value) { return value && (*value == L"lite" || *value == L"old"); }

bool NamesOnlineStub(const CommandLine& line) {
  return IsOnlineStubValue(line.FindOption(L"sfx", 3)) || IsOnlineStubValue(line.FindOption(L"sfx_type", 8));
}

}  // namespace

bool MervikState::IsOnlineInstaller() const {
  switch (start_mode) {
    case 10:
    case 11:
      return true;
    case 2:
    case 3:
    case 8:
    case 9:
    case 14:
    case 15:
      break;
    default:
      return false;
  }
  if (command_line.HasOption(L"online_installer")) return true;
  DWORD parent = 0;
  CommandLine parent_line;
  if (!ParentCommandLine(GetCurrentProcessId(), parent, parent_line)) return false;
  if (NamesOnlineStub(parent_line)) return true;
  const std::wstring* sfx = parent_line.FindOption(L"sfx", 3);
  if (!sfx || !sfx->empty()) return false;
  DWORD grandparent = 0;
  CommandLine grandparent_line;
  return ParentCommandLine(parent, grandparent, grandparent_line) && NamesOnlineStub(grandparent_line);
}

}  // namespace plx::mervik
