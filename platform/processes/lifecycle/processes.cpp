#include "platform/processes/processes.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/objects/detail/handle_inheritance.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/modules/detail/module_table.h"
#include "platform/memory/detail/process_memory.h"
#include "platform/processes/detail/process_object.h"
#include "platform/services/detail/service_table.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

std::wstring& command_line_storage() {
  static auto* s = [] {
    auto* text = new std::wstring;
    if (const char* env = std::getenv("DORAD_COMMAND_LINE")) {
      *text = plx::platform::from_utf8(env);
    } else {
      // A process started from outside the machine: rebuild a Windows command line from argv.
      std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
      std::string raw;
      if (f) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) raw.append(buf, n);
        std::fclose(f);
      }
      std::size_t pos = 0;
      bool first = true;
      while (pos < raw.size()) {
        const std::string arg = raw.c_str() + pos;
        pos += arg.size() + 1;
        if (!first) text->push_back(L' ');
        first = false;
        const std::wstring w = plx::platform::from_utf8(arg);
        if (w.empty() || w.find_first_of(L" \t\"") != std::wstring::npos) {
          text->push_back(L'"');
          for (wchar_t c : w) {
            if (c == L'"') text->push_back(L'\\');
            text->push_back(c);
          }
          text->push_back(L'"');
        } else {
          *text += w;
        }
      }
    }
    return text;
  }();
  return *s;
}

}  // namespace

LPWSTR WINAPI GetCommandLineW() { return command_line_storage().data(); }

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR command_line, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> args;
  const wchar_t* p = command_line ? command_line : L"";
  // The program name: up to the first blank, or quoted without escapes.
  std::wstring first;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') first.push_back(*p++);
    if (*p == L'"') ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') first.push_back(*p++);
  }
  args.push_back(first);
  while (*p == L' ' || *p == L'\t') ++p;
  while (*p) {
    std::wstring arg;
    bool quoted = false;
    while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
      if (*p == L'\\') {
        std::size_t slashes = 0;
        while (*p == L'\\') ++slashes, ++p;
        if (*p == L'"') {
          arg.append(slashes / 2, L'\\');
          if (slashes % 2) {
            arg.push_back(L'"');
            ++p;
          }
        } else {
          arg.append(slashes, L'\\');
        }
      } else if (*p == L'"') {
        ++p;
        if (quoted && *p == L'"') {  // "" inside quotes is a literal quote
          arg.push_back(L'"');
          ++p;
        } else {
          quoted = !quoted;
        }
      } else {
        arg.push_back(*p++);
      }
    }
    args.push_back(arg);
    while (*p == L' ' || *p == L'\t') ++p;
  }
  // One block: the pointer array followed by the strings, freed by one LocalFree.
  std::size_t bytes = (args.size() + 1) * sizeof(wchar_t*);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<std::uint8_t*>(LocalAlloc(LPTR, bytes));
  if (!block) return nullptr;
  auto** argv = reinterpret_cast<wchar_t**>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + (args.size() + 1) * sizeof(wchar_t*));
  for (std::size_t i = 0; i < args.size(); ++i) {
    argv[i] = text;
    std::wmemcpy(text, args[i].c_str(), args[i].size() + 1);
    text += args[i].size() + 1;
  }
  argv[args.size()] = nullptr;
  *count = static_cast<int>(args.size());
  return argv;
}

namespace plx::platform::detail {

namespace {

// The mapping the exit handler marks this process exited in. Leaked on purpose: the handler may run after
// the static objects of other files are gone.
struct exit_state {
  std::mutex lock;
  std::shared_ptr<kernel_mapping> mapping;
};

exit_state& the_exit_state() {
  static auto* s = new exit_state;
  return *s;
}

void mark_self_exited() {
  std::shared_ptr<kernel_mapping> k;
  {
    exit_state& s = the_exit_state();
    std::lock_guard<std::mutex> g(s.lock);
    k = s.mapping;
  }
  if (!k) return;
  kernel_lock lock(*k);
  shared_process* self = self_process(lock.region());
  if (!self || self->state != process_state::running) return;
  self->state = process_state::exited;
  self->exit_filetime = current_machine().now_filetime();
  wake_waiters(lock.region(), self->wait_head);
}

const bool k_registered = [] {
  std::atexit(mark_self_exited);
  register_detach_hook([] {
    exit_state& s = the_exit_state();
    std::lock_guard<std::mutex> g(s.lock);
    s.mapping.reset();
  });
  return true;
}();

}  // namespace

std::shared_ptr<kernel_mapping> process_kernel() {
  (void)k_registered;
  auto k = kernel();
  exit_state& s = the_exit_state();
  std::lock_guard<std::mutex> g(s.lock);
  s.mapping = k;
  return k;
}

}  // namespace plx::platform::detail

namespace {

// The C library's exit is not safe to run twice at once: its exit list would be walked by both threads.
std::atomic<bool> g_exit_started{false};
thread_local bool t_exiting = false;

}  // namespace

void WINAPI ExitProcess(UINT exit_code) {
  if (t_exiting) {
    // A fault or a call in an exit action of this very exit: the sweep cannot go on.
    TerminateProcess(GetCurrentProcess(), exit_code);
  }
  t_exiting = true;
  if (g_exit_started.exchange(true)) {
    // Another thread is ending the process; on Windows this thread would already be gone.
    for (;;) ::pause();
  }
  plx::platform::detail::begin_process_shutdown();
  {
    auto k = plx::platform::detail::process_kernel();
    plx::platform::detail::kernel_lock lock(*k);
    auto* self = plx::platform::detail::self_process(lock.region());
    // A code recorded by TerminateProcess stands.
    if (self && self->state == plx::platform::detail::process_state::running) {
      self->exit_code = exit_code;
      self->exit_code_known = 1;
    }
  }
  // Other threads end before the modules detach; the one that would go on using the statics the exit sweep
  // destroys is the service dispatcher's loop.
  plx::platform::detail::stop_service_dispatcher();
  // The modules detach before the C library's exit sweep destroys the statics of all of them at once.
  plx::platform::detail::detach_modules_at_exit();
  std::exit(static_cast<int>(exit_code & 0xFF));
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(plx::platform::detail::self_pid()); }

namespace plx::platform {

void enter_program() {
  (void)current_machine();
  (void)detail::process_kernel();
  detail::adopt_inherited_objects();
}

LPWSTR command_line_arguments() {
  wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace plx::platform
