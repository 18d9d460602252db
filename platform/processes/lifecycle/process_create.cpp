// CreateProcessW: resolves the image, prepares everything the child needs, then forks a child that waits on
// a start pipe until its table entry exists (and, when created suspended, until ResumeThread) and execs the
// Linux program. Only async-signal-safe calls run between fork and exec.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <cwchar>
#include <vector>

#include "platform/processes/detail/process_command_lines.h"
#include "platform/files/detail/fd_object.h"
#include "platform/processes/detail/process_creation.h"
#include "platform/files/detail/paths.h"
#include "platform/objects/detail/handle_inheritance.h"
#include "platform/processes/detail/process_environment.h"
#include "platform/processes/detail/process_image.h"
#include "platform/processes/detail/process_jobs.h"
#include "platform/memory/detail/process_memory.h"
#include "platform/processes/detail/process_object.h"
#include "platform/security/detail/security_token.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"

extern char** environ;

namespace plx::platform::detail {

namespace {

namespace fs = std::filesystem;

// Reads a block up to its closing empty string.
constexpr std::size_t k_max_block = std::size_t{1} << 24;

constexpr DWORD k_thread_all_access = THREAD_ALL_ACCESS;
constexpr DWORD k_unsupported_flags = DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_PROTECTED_PROCESS;

std::wstring creator_image() {
  if (const char* image = std::getenv("DORAD_IMAGE_PATH"); image && *image) return from_utf8(image);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::wstring() : host_to_windows(exe);
}

std::wstring folder_of(const std::wstring& path) {
  const std::size_t sep = path.rfind(L'\\');
  if (sep == std::wstring::npos) return {};
  return path.substr(0, sep == 2 ? 3 : sep);
}

// Everything the forked child touches, prepared before the fork.
struct child_plan {
  std::string host_path;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int std_fds[3] = {0, 1, 2};  // -1: the null device
  int go_read = -1;
  int status_write = -1;
  sigset_t empty_mask;
  sigset_t pipe_mask;

  void seal() {
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    sigemptyset(&empty_mask);
    sigemptyset(&pipe_mask);
    sigaddset(&pipe_mask, SIGPIPE);
  }
};

void close_all_but(int a, int b) {
  if (a > b) std::swap(a, b);
  if (a > 3) ::close_range(3, static_cast<unsigned>(a - 1), 0);
  if (b > a + 1) ::close_range(static_cast<unsigned>(a + 1), static_cast<unsigned>(b - 1), 0);
  ::close_range(static_cast<unsigned>(b + 1), ~0U, 0);
}

constexpr int k_busy_image_tries = 500;           // 5 s in all
constexpr long k_busy_image_pause_ns = 10'000'000;

[[noreturn]] void run_child(const child_plan& plan) {
  ::sigprocmask(SIG_SETMASK, &plan.empty_mask, nullptr);
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = plan.std_fds[i] >= 0 ? ::fcntl(plan.std_fds[i], F_DUPFD_CLOEXEC, 3) : -1;
    if (moved[i] < 0) moved[i] = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  }
  const int go = ::fcntl(plan.go_read, F_DUPFD_CLOEXEC, 3);
  const int status = ::fcntl(plan.status_write, F_DUPFD_CLOEXEC, 3);
  for (int i = 0; i < 3; ++i) {
    if (moved[i] >= 0) ::dup2(moved[i], i);
  }
  // Nothing of the creator stays open in the child: a waiting child must not hold pipe ends or the start
  // pipes of its siblings.
  close_all_but(go, status);
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(go, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) ::_exit(1);  // every handle that could resume it was closed
  ::close(go);
  ::execve(plan.host_path.c_str(), plan.argv.data(), plan.envp.data());
  // The host refuses to run an image that a descriptor somewhere holds open for writing; a child forked
  // elsewhere in the creator's process keeps copies of its creator's descriptors until it closes them, so a
  // file written just before its start can be busy for a moment that no Windows handle explains. Bounded.
  for (int tries = 0; errno == ETXTBSY && tries < k_busy_image_tries; ++tries) {
    const timespec pause{0, k_busy_image_pause_ns};
    ::nanosleep(&pause, nullptr);
    ::execve(plan.host_path.c_str(), plan.argv.data(), plan.envp.data());
  }
  const int err = errno;
  // Nobody reads the status of a child created suspended: the write must fail, not kill with SIGPIPE.
  ::sigprocmask(SIG_BLOCK, &plan.pipe_mask, nullptr);
  ssize_t ignored = ::write(status, &err, sizeof(err));
  (void)ignored;
  ::_exit(127);
}

bool is_child_variable(const char* entry) {
  static const char* const k_names[] = {"DORAD_COMMAND_LINE=",      "DORAD_IMAGE_PATH=",
                                        "DORAD_PARENT_PID=",        "DORAD_MACHINE_ROOT=",
                                        "DORAD_CURRENT_DIRECTORY=", "DORAD_ENVIRONMENT=",
                                        "DORAD_INHERITED_OBJECTS="};
  for (const char* name : k_names) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

// The standard handle for slot `i`: the descriptor of an inheritable pipe or file handle (one of the handle
// list, when there is one), or the null device.
int std_fd_for(HANDLE h, bool inherit, const std::vector<HANDLE>* only, std::vector<std::shared_ptr<object>>& keep) {
  if (!inherit || !h || h == INVALID_HANDLE_VALUE || !handle_inheritable(h)) return -1;
  if (only && std::find(only->begin(), only->end(), h) == only->end()) return -1;
  const DWORD saved = GetLastError();
  auto obj = lookup_handle(h);
  SetLastError(saved);
  auto* fd = dynamic_cast<fd_object*>(obj.get());
  if (!fd) return -1;
  keep.push_back(obj);
  return fd->host_fd();
}

DWORD exec_error(int err) {
  switch (err) {
    case ENOEXEC:
    case ELIBBAD:
      return ERROR_BAD_EXE_FORMAT;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    default:
      return error_from_errno(err);
  }
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL create_process(const wchar_t* application_name, const wchar_t* command_line, LPSECURITY_ATTRIBUTES process_sa,
                    LPSECURITY_ATTRIBUTES thread_sa, BOOL inherit_handles, DWORD flags, const environment_list* env,
                    const wchar_t* current_dir, const STARTUPINFOW& startup, PROCESS_INFORMATION& info,
                    const creation_extras& extras) {
  if (flags & k_unsupported_flags) return fail(ERROR_NOT_SUPPORTED);
  std::int32_t parent_pid = self_pid();
  std::uint64_t parent_start = self_start_ticks();
  token_identity token = extras.token ? *extras.token : process_token()->identity();
  std::vector<HANDLE> handle_list;
  bool have_handle_list = false;
  if (flags & EXTENDED_STARTUPINFO_PRESENT) {
    if (startup.cb != sizeof(STARTUPINFOEXW)) return fail(ERROR_INVALID_PARAMETER);
    const auto* list = reinterpret_cast<const STARTUPINFOEXW&>(startup).lpAttributeList;
    if (list && !valid_attribute_list(list)) return fail(ERROR_INVALID_PARAMETER);
    SIZE_T size = 0;
    if (find_process_attribute(list, PROC_THREAD_ATTRIBUTE_PROTECTION_LEVEL, &size)) {
      return fail(ERROR_NOT_SUPPORTED);
    }
    if (const void* value = find_process_attribute(list, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &size)) {
      const auto* handles = static_cast<const HANDLE*>(value);
      handle_list.assign(handles, handles + size / sizeof(HANDLE));
      for (HANDLE h : handle_list) {
        if (!handle_inheritable(h)) return fail(ERROR_INVALID_PARAMETER);
      }
      have_handle_list = true;
    }
    if (const void* value = find_process_attribute(list, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &size)) {
      // The child of another process runs with that process's token, in its session.
      process_identity parent;
      if (!process_identity_of(*static_cast<const HANDLE*>(value), PROCESS_CREATE_PROCESS, parent)) return FALSE;
      kernel_lock lock(*parent.mapping);
      const shared_process* e = find_entry(lock.region(), parent.pid, parent.start_ticks);
      if (!e || e->state != process_state::running) return fail(ERROR_INVALID_PARAMETER);
      parent_pid = parent.pid;
      parent_start = parent.start_ticks;
      if (!extras.token) token = process_identity_token(*e);
    }
  }

  const std::wstring creator = creator_image();
  image_search search;
  search.creator_dir = folder_of(creator);
  search.path_variable = environment_value(L"PATH").value_or(L"");
  resolved_image image;
  if (const DWORD e = resolve_image(application_name, command_line, search, image); e != ERROR_SUCCESS) return fail(e);
  const std::wstring line = command_line && *command_line ? command_line : application_name;

  std::wstring child_dir = current_directory();
  if (current_dir) {
    parsed_path parsed;
    host_path host;
    std::error_code ec;
    if (!*current_dir || windows_to_host(current_dir, host, &parsed) != ERROR_SUCCESS || !host.exists ||
        !fs::is_directory(host.path, ec)) {
      return fail(ERROR_DIRECTORY);
    }
    child_dir = parsed.full;
  }

  child_plan plan;
  plan.host_path = image.host_path.string();
  plan.args.push_back(plan.host_path);
  {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    if (!argv) return FALSE;
    for (int i = 1; i < count; ++i) plan.args.push_back(to_utf8(argv[i]));
    LocalFree(argv);
  }
  for (char** e = environ; e && *e; ++e) {
    if (!is_child_variable(*e)) plan.env.emplace_back(*e);
  }
  const machine& m = current_machine();
  plan.env.push_back("DORAD_COMMAND_LINE=" + to_utf8(line));
  plan.env.push_back("DORAD_IMAGE_PATH=" + to_utf8(image.windows_path));
  plan.env.push_back("DORAD_PARENT_PID=" + std::to_string(parent_pid));
  plan.env.push_back("DORAD_MACHINE_ROOT=" + m.root().string());
  plan.env.push_back("DORAD_CURRENT_DIRECTORY=" + to_utf8(child_dir));
  plan.env.push_back(std::string(k_environment_variable) + "=" +
                     encode_environment(env ? *env : current_environment()));
  std::vector<inherited_object> inherited;
  if (inherit_handles) {
    inherited = inheritable_objects(have_handle_list ? &handle_list : nullptr);
    if (!inherited.empty()) plan.env.push_back(std::string(k_inherited_variable) + "=" + encode_inherited(inherited));
  }

  std::vector<std::shared_ptr<object>> keep;
  if (startup.dwFlags & STARTF_USESTDHANDLES) {
    const bool inherit = inherit_handles != FALSE;
    const std::vector<HANDLE>* only = have_handle_list ? &handle_list : nullptr;
    plan.std_fds[0] = std_fd_for(startup.hStdInput, inherit, only, keep);
    plan.std_fds[1] = std_fd_for(startup.hStdOutput, inherit, only, keep);
    plan.std_fds[2] = std_fd_for(startup.hStdError, inherit, only, keep);
  }

  int go[2];
  int status[2];
  if (::pipe2(go, O_CLOEXEC) != 0) return fail(set_last_error_from_errno(errno));
  if (::pipe2(status, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(go[0]);
    ::close(go[1]);
    return fail(error_from_errno(err));
  }
  plan.go_read = go[0];
  plan.status_write = status[1];
  plan.seal();

  auto mapping = process_kernel();
  const pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  const int fork_errno = errno;
  ::close(go[0]);
  ::close(status[1]);
  if (pid < 0) {
    ::close(go[1]);
    ::close(status[0]);
    return fail(error_from_errno(fork_errno));
  }

  // The child waits for the start byte, so its start time can be read and its entry made before it runs.
  auto child = std::make_shared<child_record>();
  child->pid = pid;
  child->start_ticks = process_start_ticks(pid);
  {
    kernel_lock lock(*mapping);
    if (shared_process* e = add_process_entry(lock.region(), pid, child->start_ticks, parent_pid,
                                              to_utf8(image.windows_path), m.now_filetime(), token.session)) {
      record_token(*e, token);
      // A process started by a member of a job is a member too, so the job can end the whole tree.
      if (const shared_process* creator = find_entry(lock.region(), parent_pid, parent_start)) {
        job_id(*e) = job_id(*creator);
      }
    }
    reference_for_child(lock.region(), inherited, pid, child->start_ticks);
  }
  // Recorded before the child runs, so that it is there for whoever reads the child's parameters.
  record_command_line(pid, child->start_ticks, line);
  remember_child(child);
  start_reaper(child, mapping, std::make_shared<const machine>(m));

  // The two lower priority classes lower the child's nice value before it runs (never raising it: a higher
  // priority would need privileges a test does not have); the others leave it the creator's.
  const int wanted_nice = (flags & IDLE_PRIORITY_CLASS) ? 19 : (flags & BELOW_NORMAL_PRIORITY_CLASS) ? 10 : 0;
  if (wanted_nice > 0) {
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (errno == 0 && current < wanted_nice) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), wanted_nice);
  }

  const bool suspended = (flags & CREATE_SUSPENDED) != 0;
  std::shared_ptr<child_start> start;
  if (suspended) {
    start = std::make_shared<child_start>(go[1], 1);
    ::close(status[0]);  // exec happens after the resume; a failure then shows as exit code 127
  } else {
    const char byte = 1;
    ssize_t n;
    do {
      n = ::write(go[1], &byte, 1);
    } while (n < 0 && errno == EINTR);
    ::close(go[1]);
    // The status pipe closes at exec; an errno arrives only when exec failed.
    int err = 0;
    ssize_t got;
    do {
      got = ::read(status[0], &err, sizeof(err));
    } while (got < 0 && errno == EINTR);
    ::close(status[0]);
    if (got == static_cast<ssize_t>(sizeof(err))) {
      kernel_lock lock(*mapping);
      if (shared_process* e = find_entry(lock.region(), pid, child->start_ticks)) e->state = process_state::free;
      return fail(exec_error(err));
    }
  }

  process_identity id{mapping, pid, child->start_ticks, child};
  auto process = std::make_shared<process_object>(id, start);
  process->access = PROCESS_ALL_ACCESS;
  auto thread = std::make_shared<main_thread_object>(id, start);
  thread->access = k_thread_all_access;
  HANDLE hp = insert_handle(process, process_sa && process_sa->bInheritHandle);
  if (!hp) return FALSE;
  HANDLE ht = insert_handle(thread, thread_sa && thread_sa->bInheritHandle);
  if (!ht) {
    remove_handle(hp);
    return FALSE;
  }
  info.hProcess = hp;
  info.hThread = ht;
  info.dwProcessId = static_cast<DWORD>(pid);
  info.dwThreadId = thread->thread_id();
  return TRUE;
}

BOOL create_process_from(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES process_sa,
                         LPSECURITY_ATTRIBUTES thread_sa, BOOL inherit_handles, DWORD flags, LPVOID environment,
                         LPCWSTR current_directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information,
                         const creation_extras& extras) {
  // A command line holds at most 32,767 characters with its terminator.
  constexpr std::size_t k_max_command_line = 32767;
  if (!startup || !information || (!application_name && !command_line) ||
      (command_line && std::wcslen(command_line) >= k_max_command_line)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  environment_list env;
  if (environment) {
    env = (flags & CREATE_UNICODE_ENVIRONMENT) ? parse_block(static_cast<const wchar_t*>(environment), k_max_block)
                                               : parse_block(static_cast<const char*>(environment), k_max_block);
  }
  return create_process(application_name, command_line, process_sa, thread_sa, inherit_handles, flags,
                        environment ? &env : nullptr, current_directory, *startup, *information, extras);
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  return create_process_from(lpApplicationName, lpCommandLine, lpProcessAttributes, lpThreadAttributes,
                             bInheritHandles, dwCreationFlags, lpEnvironment, lpCurrentDirectory, lpStartupInfo,
                             lpProcessInformation, creation_extras{});
}

BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  using plx::platform::from_utf8;
  const std::wstring app = lpApplicationName ? from_utf8(lpApplicationName) : std::wstring();
  std::wstring line = lpCommandLine ? from_utf8(lpCommandLine) : std::wstring();
  const std::wstring dir = lpCurrentDirectory ? from_utf8(lpCurrentDirectory) : std::wstring();
  STARTUPINFOW wide{};
  wide.cb = sizeof(wide);
  wide.dwFlags = lpStartupInfo->dwFlags;
  wide.wShowWindow = lpStartupInfo->wShowWindow;
  wide.hStdInput = lpStartupInfo->hStdInput;
  wide.hStdOutput = lpStartupInfo->hStdOutput;
  wide.hStdError = lpStartupInfo->hStdError;
  return CreateProcessW(lpApplicationName ? app.c_str() : nullptr, lpCommandLine ? line.data() : nullptr,
                        lpProcessAttributes, lpThreadAttributes, bInheritHandles, dwCreationFlags, lpEnvironment,
                        lpCurrentDirectory ? dir.c_str() : nullptr, &wide, lpProcessInformation);
}
