/*
 * Puts the module interface on top of one CrashHandler and decides which copy in the process owns
 * the hooks. Install first reads the ownership variable: with no owner it installs fully and then
 * claims the variable, otherwise it enables manual dumps only. Uninstall takes the hooks down only
 * when the last counted install goes and the variable names this copy. Manual dumps go straight to
 * the handler's dump methods and so pass by the dump limit and the duplicate check of DumpRequest.
 */
#include "guard/crashguard/crash_guard_module.h"

#include <cstdint>

#include <fmt/xchar.h>

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "platform/windows.h"
#include "platform/base/native.h"

namespace plx::crashguard {

namespace {

log::LogSite Site(int line) { return CrashSite("58B3E0C2", line); }

// Room for the longest owner text: "-9223372036854775808" has 20 characters, 21 with its
// terminator.
constexpr DWORD kVariableCharacters = 32;

// Keeps a plain reference to a signal inside the module, so its destructor must run while the
// module still exists.
class SignalConnection final : public CrashGuardCallback {
 public:
  SignalConnection(CrashSignal& signal, std::shared_ptr<CrashSignal::Slot> slot)
      : signal_(signal), slot_(std::move(slot)) {}
  ~SignalConnection() override { signal_.Disconnect(slot_); }

 private:
  CrashSignal& signal_;
  std::shared_ptr<CrashSignal::Slot> slot_;
};

// The owner's text, or nothing; `error` says why there is none (ERROR_ENVVAR_NOT_FOUND when unset).
bool ReadOwner(std::wstring& value, DWORD& error) {
  wchar_t buffer[kVariableCharacters] = {};
  // A variable that is set but empty also gives length 0. Clearing the error first keeps an older
  // error from being taken for this call's.
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(OwnershipVariableName().c_str(), buffer, kVariableCharacters);
  error = length == 0 ? GetLastError() : ERROR_SUCCESS;
  // A text that fits is counted without its terminator, one that doesn't with it: 31 characters
  // give 31 and are stored, 32 give 33 and are not.
  if (length == 0 || length >= kVariableCharacters) {
    if (length >= kVariableCharacters) error = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  value.assign(buffer, length);
  return true;
}

// Null gives "Cause: Manual dump"; L"test" gives "Cause: Manual dump - test".
std::wstring Cause(const wchar_t* cause) {
  return cause ? std::wstring(L"Cause: Manual dump - ") + cause : std::wstring(L"Cause: Manual dump");
}

std::uint32_t ManualFlags(bool uncounted) {
  return DumpRequestFlags::Manual | (uncounted ? DumpRequestFlags::Uncounted : 0);
}

// Volatile, so the address is read at run time; a write through a constant null pointer is
// undefined and could be optimized away.
volatile std::uintptr_t g_address_zero = 0;

// The processor's fault itself, not a sanitizer's report of it.
[[gnu::no_sanitize("address", "undefined")]] void WriteToAddressZero() {
  *reinterpret_cast<volatile int*>(g_address_zero) = 0;
}

}  // namespace

// Child processes inherit the environment. With the process id in the name, a child does not take
// its parent's claim for its own.
std::wstring OwnershipVariableName() { return fmt::format(L"CrashHandlerInstalled-{}", GetCurrentProcessId()); }

// Two modules loaded in one process have different base addresses, so this text tells the copies
// apart.
std::wstring OwnModuleText() {
  return fmt::format(L"{}", reinterpret_cast<std::intptr_t>(CrashGuardModuleHandle()));
}

// The handler keeps using both signals, so they must stay declared before it: they are then built
// first and destroyed last.
CrashGuardModule::CrashGuardModule() : handler_(*this, dump_created_, crash_notified_) {}

CrashGuardModule::~CrashGuardModule() {
  if (install_count_ > 0) handler_.Uninstall();
}

DWORD CrashGuardModule::Install(const std::wstring& dump_folder, std::uint32_t flags, std::int32_t maximum_dumps) {
  return Install(dump_folder, std::wstring(), flags, maximum_dumps);
}

DWORD CrashGuardModule::Install(const std::wstring& dump_folder, const std::wstring& process_dumper_path,
                                std::uint32_t flags, std::int32_t maximum_dumps) {
  if (RtlDllShutdownInProgress()) return 6;
  std::wstring owner;
  DWORD error = ERROR_SUCCESS;
  if (ReadOwner(owner, error)) {
    if (install_count_++ > 0) {
      log::Info(Site(__LINE__),
                "Crash handler installed multiple times from this binary, ignoring additional install request");
      return 2;
    }
    log::Info(Site(__LINE__),
              "Crash handler is already resident in this process. Enabling only manual dumping from this binary.");
    // Flags 0 request no exception filter, watcher or attached dumper. The handler's success codes
    // 0 and 1 both become 2, while a failure such as 3 is passed on.
    const DWORD result = handler_.Install(dump_folder, process_dumper_path, 0, maximum_dumps);
    return result == 0 || result == 1 ? 2 : result;
  }
  if (error != ERROR_ENVVAR_NOT_FOUND) {
    log::Error(Site(__LINE__), "Could not access environment variables, crash handler will be installed anyway.");
  }
  const DWORD result = handler_.Install(dump_folder, process_dumper_path, flags, maximum_dumps);
  if (result == 0 || result == 1) {
    if (CrashGuardInLibrary()) {
      log::Warning(Site(__LINE__),
                   "Installing crashguard from DLL instead of executable. Crashes in global destruction cannot be "
                   "handled.");
    }
    // The claim is written only after a successful install, so a failed one leaves the variable
    // free for another copy.
    ++install_count_;
    SetEnvironmentVariableW(OwnershipVariableName().c_str(), OwnModuleText().c_str());
    log::Info(Site(__LINE__), "Crash handler installed successfully process-wide from module {:x}h",
              reinterpret_cast<std::uintptr_t>(CrashGuardModuleHandle()));
  }
  return result;
}

bool CrashGuardModule::Uninstall() {
  if (RtlDllShutdownInProgress()) return false;
  // Installs are counted: after two, the first Uninstall returns true and keeps the hooks, and the
  // second goes on to remove them.
  if (install_count_-- != 1) return true;
  std::wstring owner;
  DWORD error = ERROR_SUCCESS;
  if (!ReadOwner(owner, error)) {
    if (error == ERROR_ENVVAR_NOT_FOUND) {
      log::Error(Site(__LINE__), "Calling Uninstall when crash handler is not installed.");
      return false;
    }
    log::Error(Site(__LINE__), "Uninstall failed to read from environment block. Error: {}", error);
  }
  const std::wstring own = OwnModuleText();
  if (owner != own) {
    log::Notice(Site(__LINE__), L"Uninstall from module " + own + L" ignored since CrashHandler was installed by module " + owner);
    return true;
  }
  const bool result = handler_.Uninstall();
  if (result) {
    // A null value deletes the variable, so a later Install finds no owner and can claim the hooks
    // again.
    SetEnvironmentVariableW(OwnershipVariableName().c_str(), nullptr);
    log::Info(Site(__LINE__), "CrashGuard uninstalled successfully");
  } else {
    log::Error(Site(__LINE__), "CrashGuard uninstallation failed.");
  }
  install_count_ = 0;
  return result;
}

std::unique_ptr<CrashGuardCallback> CrashGuardModule::ConnectDumpCreated(std::function<void()> callback) {
  return std::make_unique<SignalConnection>(dump_created_, dump_created_.Connect(std::move(callback)));
}

std::unique_ptr<CrashGuardCallback> CrashGuardModule::ConnectCrashNotified(std::function<void()> callback) {
  return std::make_unique<SignalConnection>(crash_notified_, crash_notified_.Connect(std::move(callback)));
}

// The text built by Cause is a temporary that lives until the handler returns, so its pointer is
// valid for the whole dump.
DWORD CrashGuardModule::WriteDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause,
                                  DWORD process_id, bool uncounted) {
  return handler_.InProcessDump(pointers, file_name, Cause(cause).c_str(), ManualFlags(uncounted), process_id);
}

// A null `dumper` selects the configured tool. There is no in-process retry here: the caller gets
// the tool's result as it is.
DWORD CrashGuardModule::WriteDumpWithDumper(EXCEPTION_POINTERS* pointers, const wchar_t* file_name,
                                            const wchar_t* cause, const wchar_t* dumper, DWORD process_id,
                                            bool uncounted) {
  return handler_.DumperProcessDump(pointers, file_name, Cause(cause).c_str(), ManualFlags(uncounted), dumper,
                                    process_id);
}

void CrashGuardModule::Crash() {
  log::Warning(Site(__LINE__), "User-initiated crash commencing");
  WriteToAddressZero();
  // The method must not return; the trap ends the process even if the write did not fault.
  __builtin_trap();
}

// The new thread owns the heap block and frees it before sleeping. It still uses the module after
// the delay, so the module must outlive it. The returned thread handle belongs to the caller.
HANDLE CrashGuardModule::CrashDelayed(DWORD delay_ms) {
  struct Delayed {
    CrashGuardModule* module;
    DWORD delay;
  };
  auto* delayed = new Delayed{this, delay_ms};
  return CreateThread(
      nullptr, 0,
      [](LPVOID context) -> DWORD {
        const Delayed d = *static_cast<Delayed*>(context);
        delete static_cast<Delayed*>(context);
        log::Warning(Site(__LINE__), "User-initiated crash in {} ms", d.delay);
        Sleep(d.delay);
        d.module->Crash();
      },
      delayed, 0, nullptr);
}

DWORD CrashGuardModule::WriteKernelDump(const wchar_t* file_name, bool every_time) {
  return handler_.KernelDump(file_name, every_time);
}

DWORD CrashGuardModule::TrackThreadWait(bool entering, DWORD thread_id) {
  IProcessWatcher* watcher = handler_.global().ActiveWatcher();
  return watcher ? static_cast<DWORD>(watcher->TrackThreadWait(entering, thread_id)) : 0;
}

DWORD CrashGuardModule::TrackThreadWaitFor(bool entering, DWORD awaited_thread_id, DWORD thread_id) {
  IProcessWatcher* watcher = handler_.global().ActiveWatcher();
  return watcher ? static_cast<DWORD>(watcher->TrackThreadWaitFor(entering, awaited_thread_id, thread_id)) : 0;
}

}  // namespace plx::crashguard
