// The client of the suite's dumper service: a local RPC server that attaches itself to the process as its
// debugger and dumps it when it crashes. While it is attached and the process is debugged, the process
// writes no dump of its own for crashes and diagnostic reports, and its IsDebuggerPresent reports no
// debugger (kernel32's entry stubbed), so that the process behaves as without the service.
//
// Threading: the program's main thread (install, the setters, uninstall); `HandlesCrashes` from any thread.
#pragma once

#include <atomic>
#include <string>

#include "guard/crashguard/hooks/entry_patch.h"
#include "platform/rpc/rpc.h"

namespace plx::crashguard {

// The exception the process raises, and swallows itself, so that an attached debugger sees it first and lets go.
inline constexpr DWORD kDetachDebuggerCode = 0x60AA0003;

struct DumperServiceParameters {
  std::wstring dump_folder;
  std::wstring program_version;
  bool dump_first_chance = false;
  bool full_dumps = false;
};

// Whether a debugger debugs this process (the machine's mark, not the possibly stubbed IsDebuggerPresent).
bool DebuggerPresent();

class DumperServiceClient {
 public:
  DumperServiceClient() = default;
  ~DumperServiceClient();
  DumperServiceClient(const DumperServiceClient&) = delete;
  DumperServiceClient& operator=(const DumperServiceClient&) = delete;

  // Binds to the service of this product's brand and asks it to attach; true when it did (status 0 or 183).
  // False without a call when a debugger is already attached, or when the service cannot be reached.
  bool Attach(const DumperServiceParameters& parameters);
  // Sends the current parameters while attached; the service's status is not read.
  void UpdateParameters(const DumperServiceParameters& parameters);
  // While attached and debugged: raises the detach exception, puts IsDebuggerPresent back and frees the
  // binding.
  void Detach();
  bool attached() const { return attached_; }
  // Attached and still debugged: the service, not this process, writes the dumps.
  bool HandlesCrashes() const { return attached_ && DebuggerPresent(); }

 private:
  void FreeBinding();

  RPC_BINDING_HANDLE binding_ = nullptr;
  std::atomic<bool> attached_{false};
  SavedEntry debugger_entry_;
};

}  // namespace plx::crashguard
