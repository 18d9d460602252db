/*
 * Writes the dumps of this process or another one, and sets up what triggers them. DumpRequest
 * applies the limit and the duplicate check, then tries the external tool and falls back to
 * MiniDumpWriteDump in this process. Both ways share DumpPath and Comment, emit the dump-created
 * signal on success and, once the process has crashed, send the crash notice. One recursive lock
 * guards the configuration and is held through a whole dump, so dumps run one at a time while a
 * signal callback may call the handler again on the same thread.
 */
#include "guard/crashguard/dumps/crash_handler.h"

#include <cstring>
#include <exception>

#include "base/log/front_end.h"
#include "base/signing/file_signature.h"
#include "engine/operations/ruvex/ruvex_launcher.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "guard/crash_guard.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/hooks/exit_signal.h"
#include "guard/crashguard/watcher_exclusion.h"
#include "guard/drivers/driver_bridge.h"
#include "platform/windows.h"
#include "platform/modules/loader_lock.h"
#include "platform/base/wide.h"
#include "platform/rpc/rpc.h"
#include "platform/security/security_descriptors.h"
#include "platform/processes/debug_control.h"
#include "platform/shell/shell_directories.h"

namespace plx::crashguard {

namespace {

log::LogSite Site(int line) { return CrashSite("4C7D21A0", line); }

// The key sets that sign the setup binaries the engine starts; a dump tool that no such key signed is not
// run elevated at a crash.
constexpr std::uint32_t kDumperSigners = 18;
constexpr const wchar_t* kDumperFileName = L"Dumvor.exe";
// Full memory holds the process's secrets: SYSTEM and the administrators only, whatever the folder passes on.
constexpr const wchar_t* kDumpFileAccess = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The failure value has all bits set, the directory bit included, so it must be ruled out first or
// a missing path would count as a directory.
bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Joins C:\Dumps and a.dmp to C:\Dumps\a.dmp, without doubling a separator already there. An empty
// folder gives the bare name, which Windows resolves against the current directory.
std::wstring Join(std::wstring folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + name;
}

// UTC time in units of 100 nanoseconds, put together from the two 32-bit halves.
std::uint64_t Now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

std::wstring ModuleFileName() {
  const std::wstring path = CrashGuardModulePath();
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A version that cannot be read must not stop an install or a dump; it becomes an empty text, and
// Comment tries again at the next dump.
std::wstring ProgramVersion() {
  try {
    return mervik::GetProgramVersionText();
  } catch (const std::exception&) {
    return {};
  }
}

// The machine's loader functions, looked up by name once.
struct LoaderFunctions {
  decltype(&LdrLockLoaderLock) lock = nullptr;
  decltype(&LdrUnlockLoaderLock) unlock = nullptr;
};
const LoaderFunctions& Loader() {
  // The static is initialized once even when several threads arrive together. A function that was
  // not found stays null, which WriteMinidump checks before its first attempt.
  static const LoaderFunctions functions = [] {
    LoaderFunctions f;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      f.lock = reinterpret_cast<decltype(f.lock)>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
      f.unlock = reinterpret_cast<decltype(f.unlock)>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    }
    return f;
  }();
  return functions;
}

}  // namespace

CrashHandler::CrashHandler(ICrashGuardModule& owner, CrashSignal& dump_created, CrashSignal& crash_notified)
    : dump_created_(dump_created), crash_notified_(crash_notified), global_(&owner) {
  UUID uuid{};
  UuidCreate(&uuid);
  // Drawn once and kept, so the full-dump choice for this handler changes only with the fraction
  // and not from one dump to the next.
  std::memcpy(&random_value_, &uuid, sizeof random_value_);
  wchar_t system[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) throw exceptions::fatal("Could not retrieve system directory");
  // The full system path keeps the library search order from picking up a dbghelp.dll in another
  // folder.
  const std::wstring path = std::wstring(system) + L"\\dbghelp.dll";
  dbghelp_ = LoadLibraryW(path.c_str());
  if (dbghelp_) {
    mini_dump_write_dump_ = reinterpret_cast<MINIDUMPWRITEDUMP>(reinterpret_cast<void*>(GetProcAddress(dbghelp_, "MiniDumpWriteDump")));
  }
  // Not fatal: InProcessDump then answers NotAvailable, while dumps through the external tool
  // still work.
  if (!mini_dump_write_dump_) {
    log::Error(Site(__LINE__), "MiniDumpWriteDump initialization failed, error code {}", GetLastError());
  }
}

CrashHandler::~CrashHandler() {
  if (dbghelp_) FreeLibrary(dbghelp_);
}

DWORD CrashHandler::Install(const std::wstring& dump_folder, const std::wstring& dumper_path, std::uint32_t flags,
                            std::int32_t maximum_dumps) {
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  if (installed_) {
    log::Warning(Site(__LINE__), "Attempting to install crashguard twice, ignored.");
    return 2;
  }
  installed_ = true;
  dump_folder_ = dump_folder;
  // Zero or a negative maximum means practically no limit.
  dumps_left_ = maximum_dumps > 0 ? maximum_dumps : 2147483647;
  dump_out_of_memory_throws_ = (flags & 0x400) != 0;
  if (!IsDirectory(dump_folder)) {
    log::Error(Site(__LINE__), L"Dump path '" + dump_folder + L"' does not exist. Directory should be already created.");
    return 3;
  }
  // Without a path the tool is looked for next to the module that holds this code.
  process_dumper_path_ = ResolveDumper(dumper_path.empty() ? CrashGuardModuleFolder() : dumper_path);
  RegisterExitSignalHook();
  constexpr std::uint32_t kWatcherFlags = CrashGuardInstallFlags::WatchResources | CrashGuardInstallFlags::WatchGuiHang;
  // An excluded program loses both watcher bits and keeps the rest: 0x004 and 0x010 make 0x014, so
  // flags 0x035 become 0x021.
  if ((flags & kWatcherFlags) && ProcessWatcherExcluded(ModuleFileName())) flags &= ~kWatcherFlags;
  // Starts as "in-process only". Failed hooks turn it into 5, which an existing tool file does not
  // lift, but an attached dumper service that handles crashes still makes it 0.
  DWORD result = 1;
  if (!global_.Install(flags)) {
    log::Error(Site(__LINE__), "Failed to install crash hooks, crashes will not be intercepted");
    result = 5;
  }
  // Must come before Attach, because ServiceParameters hands this text to the dumper service.
  program_version_ = ProgramVersion();
  // Both bits are needed: 0x021 attaches the service, 0x020 alone does not.
  if ((flags & CrashGuardInstallFlags::UnhandledFilter) && (flags & CrashGuardInstallFlags::AttachDumper)) {
    dumper_service_.Attach(ServiceParameters());
  }
  if (dumper_service_.HandlesCrashes()) {
    log::Info(Site(__LINE__), "CrashGuard attached a debugger to dump the process");
    result = 0;
  } else if (result != 5 && IsFile(process_dumper_path_)) {
    log::Info(Site(__LINE__), "CrashGuard initialized successfully, external dumping enabled");
    result = 0;
  } else if (result != 5) {
    log::Info(Site(__LINE__), "CrashGuard initialized successfully, only internal dumping available");
  }
  if (!settings_disabled_) ReadSettings();
  return result;
}

// From here on DumpRequest answers NotInstalled; a second call finds nothing installed and returns
// false.
bool CrashHandler::Uninstall() {
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  if (!installed_) return false;
  installed_ = false;
  global_.Uninstall();
  dumper_service_.Detach();
  return true;
}

void CrashHandler::SetDumpFolder(const std::wstring& folder) {
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  dump_folder_ = folder;
  // The service works from parameters handed to it earlier, so a change made here has to be passed
  // on.
  dumper_service_.UpdateParameters(ServiceParameters());
}

void CrashHandler::SetProcessDumperPath(const std::wstring& path) {
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  process_dumper_path_ = ResolveDumper(path);
}

std::int32_t CrashHandler::SetFullDumpFraction(std::int32_t fraction) {
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  const std::int32_t previous = full_dump_fraction_;
  full_dump_fraction_ = fraction;
  dumper_service_.UpdateParameters(ServiceParameters());
  return previous;
}

DumperServiceParameters CrashHandler::ServiceParameters() {
  DumperServiceParameters p{dump_folder_, program_version_, false,
                            ServiceFullDumpsSelected(full_dump_fraction_, random_value_)};
  // With the settings disabled, first-chance dumps stay off.
  if (first_chance_settings_disabled_) return p;
  try {
    const std::shared_ptr<settings::ISettingsModule> settings = settings::AcquireSettingsModule();
    constexpr const wchar_t* kStored = L"pxcfg://settings/CrashGuard/DumpFirstChance";
    settings->GetPropertyOrDefaultBool(kStored, &p.dump_first_chance);
    // The configuration's value counts only when the user setting has no stored value, so a stored
    // "false" is not overridden.
    if (settings->PropertyUsesDefaultValue(kStored)) {
      settings->GetPropertyOrDefaultBool(L"pxdef://config/Common/DumpFirstChance", &p.dump_first_chance);
    }
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "Failed to read the crash guard's settings: {}", e.what());
  }
  return p;
}

// The first flag is looked at only during Install, so it has an effect only when set before; the
// second also covers later updates of the service's parameters.
void CrashHandler::DisableSettings() {
  settings_disabled_ = true;
  first_chance_settings_disabled_ = true;
}

std::wstring CrashHandler::ResolveDumper(const std::wstring& path) const {
  // An empty path configures no tool (a dump then answers 4).
  if (path.empty() || IsFile(path)) return path;
  const std::wstring in_folder = Join(path, kDumperFileName);
  // A missing tool is only logged and its path is kept, so a tool placed there later can still be
  // used: the file is verified again at each dump.
  if (!IsFile(in_folder)) {
    log::Warning(Site(__LINE__), L"Process dumper doesn't exist in path '" + in_folder + L"'.");
  }
  return in_folder;
}

// Entry for dumps that obey the limit and the duplicate check. The order is: installed, limit,
// duplicate, external tool, in-process writer.
DWORD CrashHandler::DumpRequest(EXCEPTION_POINTERS* pointers, bool counted, const wchar_t* cause,
                                std::uint32_t flags, DWORD process_id) {
  if (!installed_) {
    log::Error(Site(__LINE__), "CrashHandler not installed.");
    return DumpResult::NotInstalled;
  }
  const bool uncounted = (flags & DumpRequestFlags::Uncounted) != 0;
  // The old value is tested, so with 2 left the calls see 2 and 1 and dump, and the third sees 0
  // and is skipped. An uncounted request never touches the counter.
  if (counted && !uncounted && dumps_left_.fetch_sub(1) <= 0) {
    log::Notice(Site(__LINE__), "CrashHandler dump limit reached.");
    return DumpResult::Skipped;
  }
  if (pointers && pointers->ContextRecord && !uncounted) {
    std::lock_guard<std::recursive_mutex> g(dump_lock_);
    // Compares the whole register context byte by byte, so an exception that arrives here again
    // through another hook is dumped once.
    if (last_dumped_context_ &&
        std::memcmp(&*last_dumped_context_, pointers->ContextRecord, sizeof(CONTEXT)) == 0) {
      log::Notice(Site(__LINE__), "Exception was already dumped, ignoring...");
      return DumpResult::Skipped;
    }
    last_dumped_context_ = *pointers->ContextRecord;
  }
  // The guarded function gets a single context pointer, so its arguments and its result travel in
  // this struct.
  struct Attempt {
    CrashHandler* self;
    EXCEPTION_POINTERS* pointers;
    const wchar_t* cause;
    std::uint32_t flags;
    DWORD process_id;
    DWORD result;
  } attempt{this, pointers, cause, flags, process_id, 0};
  // A processor fault while dumping ends this dump, not the process (what the dump held then, its lock
  // among them, is left as it was: the process is crashing anyway).
  const DWORD fault = platform::guard_faults(
      [](void* context) {
        auto* a = static_cast<Attempt*>(context);
        a->result = a->self->DumperProcessDump(a->pointers, nullptr, a->cause, a->flags, nullptr, a->process_id);
        // Skipped is an answer and not a failure, so only other results lead to the in-process
        // retry.
        if (a->result != DumpResult::Written && a->result != DumpResult::Skipped) {
          const DWORD tool_result = a->result;
          a->result = a->self->InProcessDump(a->pointers, nullptr, a->cause, a->flags, a->process_id);
          log::Fatal(Site(__LINE__), "Minidump generation via Dumvor failed with error {}, retried in-process.",
                     tool_result);
        }
      },
      &attempt);
  // After a fault the result field may never have been set, so it is not looked at.
  if (fault != 0) {
    log::Fatal(Site(__LINE__), "Failed to write minidump, SEH exception encountered");
    return DumpResult::StructuredException;
  }
  if (attempt.result != DumpResult::Written) {
    log::Fatal(Site(__LINE__), "In-process minidump generation failed with error {}.", attempt.result);
  } else {
    const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
    log::Notice(Site(__LINE__), "Minidump created successfully. Exception code is: {:x}", code);
  }
  return attempt.result;
}

std::wstring CrashHandler::DumpPath(const wchar_t* file_name, std::uint32_t flags) {
  if (dump_folder_.empty()) {
    log::Error(Site(__LINE__), "Attempted to dump without setting dump directory. Root will be used...");
  }
  // Keeps at most the first 260 characters of the folder.
  const std::wstring folder = dump_folder_.substr(0, MAX_PATH);
  const std::wstring path = Join(folder, file_name ? std::wstring(file_name) : DumpFileName(flags, Now()));
  // Creates missing parent folders too. Its result is not checked; a folder that could not be made
  // shows when the dump file is opened.
  if (!folder.empty()) SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return path;
}

std::wstring CrashHandler::Comment(const wchar_t* cause) {
  if (program_version_.empty()) program_version_ = ProgramVersion();
  return DumpComment(cause ? cause : L"", program_version_);
}

DWORD CrashHandler::InProcessDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause,
                                  std::uint32_t flags, DWORD process_id) {
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  if (!mini_dump_write_dump_) return DumpResult::NotAvailable;
  const std::wstring path = DumpPath(file_name, flags);
  const DWORD result = WriteMinidump(path, pointers, Comment(cause), DumpLevel(flags), process_id);
  // Emitted with the lock held: callbacks may use the handler on this thread, but other threads'
  // dumps wait until they return.
  if (result == DumpResult::Written) dump_created_.Emit();
  // Sent even when writing failed, since no further attempt follows; DumperProcessDump sends it
  // only on success because this method may still run after it.
  if (crashed_) CrashNotice(process_id);
  return result;
}

DWORD CrashHandler::WriteMinidump(const std::wstring& path, EXCEPTION_POINTERS* pointers,
                                  const std::wstring& comment, std::uint32_t level, DWORD process_id) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(kDumpFileAccess, SDDL_REVISION_1, &descriptor, nullptr);
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_ALL, FILE_SHARE_READ, descriptor ? &security : nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The file has its access rights once CreateFileW returns, so the descriptor is no longer
  // needed.
  if (descriptor) LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) return DumpResult::FileNotCreated;
  USHORT format = COMPRESSION_FORMAT_DEFAULT;
  DWORD returned = 0;
  // Compression only saves space; where the file system refuses it, the dump is written
  // uncompressed.
  DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);

  const DWORD own_id = GetCurrentProcessId();
  const bool own = process_id == 0 || process_id == own_id;
  // GetCurrentProcess gives a pseudo handle that needs no closing, which is why each exit below
  // closes the handle only for another process.
  HANDLE process = own ? GetCurrentProcess() : OpenProcess(MAXIMUM_ALLOWED, FALSE, process_id);
  if (!process) {
    CloseHandle(file);
    return DumpResult::NoDumperOrProcess;
  }
  // Names the calling thread as the one that faulted, so a crash has to be dumped on its own
  // thread. FALSE says that the pointers are addresses in this process.
  MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), pointers, FALSE};
  std::wstring text = L"Dumped by CrashHandler";
  if (!comment.empty()) text += L"\r\n" + comment;
  std::vector<std::uint8_t> utf16 = platform::to_utf16le(text);
  // Two zero bytes make one UTF-16 terminator: a text of 3 characters becomes a stream of 8 bytes.
  utf16.push_back(0);
  utf16.push_back(0);
  MINIDUMP_USER_STREAM stream{CommentStreamW, static_cast<ULONG>(utf16.size()), utf16.data()};
  MINIDUMP_USER_STREAM_INFORMATION streams{1, &stream};

  const LoaderFunctions& loader = Loader();
  if (!loader.lock || !loader.unlock) {
    if (!own) CloseHandle(process);
    CloseHandle(file);
    throw exceptions::fatal("NtDll Fncs not initialized");
  }
  DWORD result = DumpResult::AllAttemptsFailed;
  int attempts = 0;
  // Goes through the dump types for this level in order and stops at the first that succeeds.
  for (const std::uint32_t type : InProcessDumpTypes(level)) {
    ++attempts;
    ULONG_PTR cookie = 0;
    // Holding the loader lock keeps other threads from loading or unloading modules while the dump
    // lists them. It is taken anew for each attempt and released before anything is logged.
    const NTSTATUS status = loader.lock(0, nullptr, &cookie);
    if (status < 0) {
      if (!own) CloseHandle(process);
      CloseHandle(file);
      throw exceptions::error(static_cast<int>(status), "LdrLockLoaderLock");
    }
    // A failed attempt may have written part of a dump: each attempt starts the file afresh.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    // Without exception pointers the dump gets no exception record, only the state of the process.
    const BOOL written = mini_dump_write_dump_(process, own ? own_id : process_id, file, type,
                                               pointers ? &exception : nullptr, &streams, nullptr);
    loader.unlock(0, cookie);
    if (written) {
      log::Info(Site(__LINE__), "Dumped in-process on attempts {} with flags {:x}", attempts, type);
      result = DumpResult::Written;
      break;
    }
  }
  if (!own) CloseHandle(process);
  CloseHandle(file);
  // Removes the useless file. It must be closed first, because it was opened without sharing
  // deletion.
  if (result != DumpResult::Written) DeleteFileW(path.c_str());
  return result;
}

DWORD CrashHandler::DumperProcessDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name,
                                      const wchar_t* cause, std::uint32_t flags, const wchar_t* dumper,
                                      DWORD process_id) {
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  const std::wstring path = DumpPath(file_name, flags);
  // A tool named by the caller is used for this dump only and does not change the configured one.
  const std::wstring executable = dumper ? ResolveDumper(dumper) : process_dumper_path_;
  if (executable.empty()) {
    log::Error(Site(__LINE__), "Process dumper path was not set");
    return DumpResult::NoDumperOrProcess;
  }
  const DWORD own_id = GetCurrentProcessId();
  const DWORD target = process_id == 0 ? own_id : process_id;
  DumperCommand command;
  command.executable = executable;
  command.process_id = target;
  // The address means something only inside this process; it stays valid because this thread waits
  // below until the tool has ended.
  command.exception_pointers = reinterpret_cast<std::uint64_t>(pointers);
  // The calling thread does not belong to another process, so 0 is passed for a foreign target.
  command.thread_id = target == own_id ? GetCurrentThreadId() : 0;
  command.level = DumpLevel(flags) + (FullDumpSelected(full_dump_fraction_, random_value_) ? 0x2 : 0);
  command.dump_file = path;
  command.comment = Comment(cause);
  command.min_interval = (flags & DumpRequestFlags::Uncounted) ? 0 : 60;
  // Not const, because CreateProcessW may write into the command line buffer.
  std::wstring line = DumperCommandLine(command);

  // Opened once: the file verified is the file started, and nobody replaces it in between.
  root::CGenericFile held;
  if (!root::VerifyHeldFileSignature(executable, kDumperSigners, held)) {
    log::Error(Site(__LINE__), L"Process dumper '" + executable + L"' is missing or not validly signed; not started.");
    return DumpResult::DumperNotRun;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is named separately from the command line, so Windows does not have to search for
  // it by parsing the line, and no handles are inherited.
  if (!CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
    log::Error(Site(__LINE__), L"Failed to start process dumper at '{}' due to error: {}", executable,
               GetLastError());
    return DumpResult::DumperNotRun;
  }
  CloseHandle(process.hThread);
  DWORD exit_code = 0;
  // Waits without a time limit and with the lock held, so other dumps queue until the tool ends.
  WaitForSingleObject(process.hProcess, INFINITE);
  const BOOL have_code = GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  if (!have_code) {
    log::Error(Site(__LINE__), "Failed to get exit code from dumper process, error: {}", GetLastError());
    return DumpResult::DumperNotRun;
  }
  if (exit_code == 0) {
    dump_created_.Emit();
    if (crashed_) CrashNotice(target);
  }
  // The tool's exit code is the dump result: 0 means written, and DumpRequest answers any other
  // code except Skipped with an in-process attempt.
  return exit_code;
}

DWORD CrashHandler::KernelDump(const wchar_t* file_name, bool every_time) {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion gives the real system version, which GetVersionEx hides from programs without a
  // matching manifest.
  RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&version));
  // Windows 8.1 is version 6.3, so 6.2 is refused while 6.3 and 10.0 go on.
  if (version.dwMajorVersion < 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion < 3)) {
    return DumpResult::NotAvailable;
  }
  std::lock_guard<std::recursive_mutex> g(dump_lock_);
  if (dump_folder_.empty()) {
    log::Error(Site(__LINE__), "Attempted to dump without setting dump directory. Root will be used...");
  }
  // Unless a dump is wanted every time, one matching file in the folder is enough: the answer is
  // Written, with no new dump and no signal.
  if (!every_time) {
    const std::wstring pattern = Join(dump_folder_, file_name ? std::wstring(file_name) : L"*-kernel-manual.*");
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      FindClose(find);
      return DumpResult::Written;
    }
  }
  const std::wstring path = DumpPath(file_name, DumpRequestFlags::KernelName);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            L"Dump file '{}' could not be created, error code: {}", path, error);
  }
  SYSDBG_LIVEDUMP_CONTROL control{};
  control.DumpFileHandle = file;
  if (version.dwMajorVersion >= 10) control.Flags = 1;
  const NTSTATUS status =
      NtSystemDebugControl(SysDbgGetLiveKernelDump, &control, sizeof control, nullptr, 0, nullptr);
  // Opened without any sharing, so the file must be closed before DeleteFileW can remove it.
  CloseHandle(file);
  if (status < 0) {
    DeleteFileW(path.c_str());
    return DumpResult::AllAttemptsFailed;
  }
  dump_created_.Emit();
  return DumpResult::Written;
}

// Failures to reach the driver are caught and logged here, so the crash signal below is emitted
// whether or not the driver was told.
void CrashHandler::CrashNotice(DWORD process_id) {
  try {
    const auto driver = driver_bridge::GetDriverBridgeModule()->CreateSelfProtectionDriver();
    if (driver->IsDriverLoaded()) {
      log::Info(Site(__LINE__), "Going to notify self-defense about crash of process {}", process_id);
      const std::uint32_t answer = driver->NotifyProcessCrash(process_id);
      if (answer != 0) {
        log::Error(Site(__LINE__), "Notify self-defense driver about crash of process {} failed (Error: {})",
                   process_id, answer);
      }
    } else {
      log::Info(Site(__LINE__),
                "Skipped sending notification to self-defense about crash of process {} - SelfProtection driver "
                "is not loaded.",
                process_id);
    }
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "Notify self-defense driver about crash of process {} failed: {}", process_id,
               e.what());
  }
  crash_notified_.Emit();
}

void CrashHandler::ReadSettings() {
  try {
    const std::shared_ptr<settings::ISettingsModule> settings = settings::AcquireSettingsModule();
    std::wstring version_type = L"Release";
    settings->GetPropertyOrDefaultString(L"pxdef://config/Common/VersionType", &version_type);
    // Can only switch these dumps on; a flag given at install stays set for a release version.
    if (version_type != L"Release") dump_out_of_memory_throws_ = true;
    std::int32_t fraction = full_dump_fraction_;
    constexpr const wchar_t* kStoredFraction = L"pxcfg://settings/CrashGuard/FullDumpFraction";
    settings->GetPropertyOrDefaultInt32(kStoredFraction, &fraction);
    // A stored value wins, even 0; only without one does the configuration's apply.
    if (settings->PropertyUsesDefaultValue(kStoredFraction)) {
      settings->GetPropertyOrDefaultInt32(L"pxdef://config/Common/FullDumpFraction", &fraction);
    }
    // Assigned after both reads, so an exception on the way leaves the earlier fraction in force.
    full_dump_fraction_ = fraction;
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "Failed to read the crash guard's settings: {}", e.what());
  }
}

}  // namespace plx::crashguard
