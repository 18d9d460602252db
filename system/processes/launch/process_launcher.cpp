// Starting a child, capturing its output and waiting for it.
#include "system/processes/launch/process_launcher.h"

#include <algorithm>
#include <mutex>

#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/files/files.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/security/security.h"
#include "platform/machine/time/time.h"

namespace plx::systools {

namespace {

constexpr DWORD k_chunk = 102400;
// How long one look at the process lasts while its output is drained.
constexpr DWORD k_drain_slice_ms = 20;
constexpr BYTE k_signing_level_antimalware = 7;

using get_cached_signing_level = BOOL(WINAPI*)(HANDLE, PULONG, PULONG, PUCHAR, PULONG, PULONG);
using set_cached_signing_level = BOOL(WINAPI*)(PHANDLE, ULONG, ULONG, HANDLE);

template <class F>
F kernel32_entry(const char* name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return kernel32 ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(kernel32, name))) : nullptr;
}

// The program of a command line: its first token.
std::wstring program_of(const std::wstring& command_line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(command_line.c_str(), &count);
  std::wstring program = argv && count > 0 ? argv[0] : L"";
  if (argv) LocalFree(argv);
  return program;
}

std::uint64_t now_ms() { return GetTickCount64(); }

}  // namespace

ProcessLauncher::ProcessLauncher(const std::wstring& command_line) : target_(&own_), command_line_(command_line) {
  startup_.cb = sizeof(startup_);
}

ProcessLauncher::ProcessLauncher(const std::wstring& command_line, bool show_window, DWORD wait_timeout,
                                 ProcessInfo* target)
    : target_(target ? target : &own_), command_line_(command_line), show_window_(show_window),
      wait_timeout_(wait_timeout) {
  startup_.cb = sizeof(startup_);
}

ProcessLauncher::ProcessLauncher(const std::wstring& command_line, const std::wstring& current_directory,
                                 bool show_window, ProcessInfo* target)
    : target_(target ? target : &own_), command_line_(command_line), current_directory_(current_directory),
      show_window_(show_window), create_suspended_(true), wait_timeout_(0) {
  startup_.cb = sizeof(startup_);
}

ProcessLauncher::~ProcessLauncher() {
  if (output_read_) CloseHandle(output_read_);
  if (output_write_) CloseHandle(output_write_);
}

void ProcessLauncher::CreatePipes(std::vector<char>& output) {
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof(inheritable);
  inheritable.bInheritHandle = TRUE;
  if (!CreatePipe(&output_read_, &output_write_, &inheritable, 0)) {
    output_read_ = output_write_ = nullptr;
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to create pipe!");
  }
  if (!SetHandleInformation(output_read_, HANDLE_FLAG_INHERIT, 0)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to set handle information!");
  }
  startup_.dwFlags |= STARTF_USESTDHANDLES;
  startup_.hStdOutput = output_write_;
  output_ = &output;
}

bool ProcessLauncher::IsProtectedProcessLight() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (RtlGetVersion(&v) != 0 || v.dwMajorVersion < 10) return false;
  using query_process = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  static const query_process query = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<query_process>(
                       reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationProcess")))
                 : nullptr;
  }();
  if (!query) return false;
  BYTE protection = 0;
  if (query(GetCurrentProcess(), ProcessProtectionInformation, &protection, sizeof(protection), nullptr) < 0) {
    return false;
  }
  return (protection & 0x7) == 1;
}

void ProcessLauncher::add_protection(ProcThreadAttributeList& attributes, STARTUPINFOEXW& extended, DWORD& flags) {
  auto wrong_level = [&] {
    return exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_INVALID_IMAGE_HASH),
                             "Wrong signature level '{}'!", command_line_);
  };
  wrappers::basic_handle<HANDLE, wrappers::detail::traits_file_handle> file(
      CreateFileW(program_of(command_line_).c_str(), FILE_GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr));
  if (!file || !environment::os_version::is_windows8_or_later()) throw wrong_level();
  static const auto get_level = kernel32_entry<get_cached_signing_level>("GetCachedSigningLevel");
  static const auto set_level = kernel32_entry<set_cached_signing_level>("SetCachedSigningLevel");
  if (!get_level || !set_level) throw wrong_level();
  ULONG level_flags = 0, level = 0;
  if (!get_level(file.get(), &level_flags, &level, nullptr, nullptr, nullptr)) {
    HANDLE source = file.get();
    if (GetLastError() != ERROR_NOT_FOUND || !set_level(&source, 1, 5, file.get()) ||
        !get_level(file.get(), &level_flags, &level, nullptr, nullptr, nullptr)) {
      throw wrong_level();
    }
  }
  if (level != k_signing_level_antimalware) throw wrong_level();
  static DWORD same_level = PROTECTION_LEVEL_SAME;
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_PROTECTION_LEVEL, &same_level,
                                 sizeof(same_level), nullptr, nullptr)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "UpdateProcThreadAttribute set_protection_level");
  }
  extended.lpAttributeList = attributes.get();
  flags |= EXTENDED_STARTUPINFO_PRESENT | CREATE_PROTECTED_PROCESS;
}

DWORD ProcessLauncher::Start() {
  DWORD flags = show_window_ ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW;
  if (!show_window_) {
    startup_.dwFlags |= STARTF_USESHOWWINDOW;
    startup_.wShowWindow = SW_HIDE;
  }
  if (create_suspended_) flags |= CREATE_SUSPENDED;
  const bool capture = (startup_.dwFlags & STARTF_USESTDHANDLES) != 0;
  const bool inherit = inherit_handles_ || capture;

  ProcThreadAttributeList attributes;
  STARTUPINFOEXW extended{};
  extended.StartupInfo = startup_;
  extended.StartupInfo.cb = sizeof(extended);
  bool use_extended = false;
  if (inherit && IsProtectedProcessLight()) {
    add_protection(attributes, extended, flags);
    use_extended = true;
  } else if (capture && !inherit_handles_) {
    // Only the pipe's write end: another launcher's inheritable pipe ends must not reach this child.
    if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &output_write_,
                                   sizeof(output_write_), nullptr, nullptr)) {
      throw exceptions::error(static_cast<int>(GetLastError()), "UpdateProcThreadAttribute handle_list");
    }
    extended.lpAttributeList = attributes.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    use_extended = true;
  }

  std::wstring line = command_line_;
  PROCESS_INFORMATION started{};
  LPSTARTUPINFOW startup = use_extended ? &extended.StartupInfo : &startup_;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags, nullptr,
                      current_directory_.empty() ? nullptr : current_directory_.c_str(), startup, &started)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to create process '{}'!", command_line_);
  }
  *target_ = ProcessInfo(started);
  if (output_write_) {
    CloseHandle(output_write_);
    output_write_ = nullptr;
  }
  return wait_timeout_ != 0 ? Wait(wait_timeout_) : STILL_ACTIVE;
}

// Appends what the pipe holds now; false once the pipe is closed or fails.
bool ProcessLauncher::read_available() {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(output_read_, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    const std::size_t at = output_->size();
    output_->resize(at + std::min<DWORD>(available, k_chunk));
    DWORD got = 0;
    const BOOL ok = ReadFile(output_read_, output_->data() + at, static_cast<DWORD>(output_->size() - at), &got, nullptr);
    output_->resize(at + got);
    if (!ok || got == 0) return false;
  }
}

// Reads the output while the process runs, at most until `timeout` has passed. After the process has ended
// only what is already in the pipe is taken: a grandchild holding the write end does not extend the wait.
void ProcessLauncher::drain(DWORD timeout) {
  output_->clear();
  const std::uint64_t start = now_ms();
  for (;;) {
    if (!read_available()) return;
    DWORD slice = k_drain_slice_ms;
    if (timeout != INFINITE) {
      const std::uint64_t spent = now_ms() - start;
      if (spent >= timeout) return;
      slice = static_cast<DWORD>(std::min<std::uint64_t>(slice, timeout - spent));
    }
    const DWORD r = WaitForSingleObject(target_->process, slice);
    if (r == WAIT_OBJECT_0) {
      read_available();
      return;
    }
    if (r != WAIT_TIMEOUT) return;  // the wait below reports the failure
  }
}

DWORD ProcessLauncher::Wait(DWORD timeout) {
  DWORD remaining = timeout;
  if (output_ && output_read_) {
    const std::uint64_t start = now_ms();
    drain(timeout);
    if (timeout != INFINITE) {
      const std::uint64_t spent = now_ms() - start;
      remaining = spent >= timeout ? 0 : static_cast<DWORD>(timeout - spent);
    }
  }
  const DWORD r = WaitForSingleObject(target_->process, remaining);
  if (r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to wait for process '{}'!", command_line_);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(target_->process, &code)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to retrieve exit status for process '{}'!", command_line_);
  }
  return code;
}

DWORD RunProcessAndWait(const std::wstring& command_line, bool show_window, DWORD timeout) {
  ProcessInfo started;
  ProcessLauncher launcher(command_line, show_window, timeout, &started);
  return launcher.Start();
}

}  // namespace plx::systools
