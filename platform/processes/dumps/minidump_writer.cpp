// MiniDumpWriteDump: gathers what the machine knows of a process into a minidump image and writes it to the
// file. Memory of this process is copied under a fault guard, so a region that vanishes while it is read is
// left out instead of ending the process.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/objects/handles.h"
#include "platform/processes/dbghelp.h"
#include "platform/processes/dumps/minidump_image.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/stack_limits.h"
#include "platform/processes/threads/threads.h"
#include "platform/security/security.h"

namespace {

using plx::platform::detail::amd64_context;
using plx::platform::detail::minidump_image;
using plx::platform::detail::minidump_location;

constexpr std::size_t k_stack_bytes = 64 * 1024;
// Full memory is bounded: the sanitizers' shadow and the allocator's reserves are not the program's data.
constexpr std::size_t k_largest_region = 1024 * 1024;
constexpr std::size_t k_full_memory_bytes = 8 * 1024 * 1024;

bool refused(MINIDUMP_TYPE type) {
  const Json::Value& list = plx::platform::current_machine().profile().document["faults"]["minidump_refused"];
  if (!list.isArray()) return false;
  for (const Json::Value& v : list) {
    if (v.isIntegral() && v.asUInt() == type) return true;
  }
  return false;
}

struct copy_request {
  const std::uint8_t* from;
  std::uint8_t* to;
  std::size_t size;
};

[[gnu::no_sanitize("address", "undefined")]] void copy_bytes(void* context) {
  auto* r = static_cast<copy_request*>(context);
  for (std::size_t i = 0; i < r->size; ++i) r->to[i] = r->from[i];
}

// The bytes at an address of this process; empty when any of them cannot be read.
std::vector<std::uint8_t> read_own_memory(std::uint64_t address, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  copy_request r{reinterpret_cast<const std::uint8_t*>(address), out.data(), size};
  if (plx::platform::guard_faults(&copy_bytes, &r) != 0) out.clear();
  return out;
}

struct region {
  std::uint64_t begin, end;
  DWORD protect;
  bool private_anonymous;
};

DWORD protection_of(const std::string& perms) {
  const bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
  if (x) return w ? 0x40 : (r ? 0x20 : 0x10);
  if (w) return 0x04;
  return r ? 0x02 : 0x01;
}

std::vector<region> own_regions() {
  std::vector<region> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    in >> range >> perms >> offset >> device >> inode;
    std::getline(in >> std::ws, path);
    const auto dash = range.find('-');
    if (dash == std::string::npos || perms.size() < 4) continue;
    region r{};
    r.begin = std::stoull(range.substr(0, dash), nullptr, 16);
    r.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    r.protect = protection_of(perms);
    r.private_anonymous = perms[0] == 'r' && perms[1] == 'w' && perms[3] == 'p' &&
                          (path.empty() || path == "[heap]" || path == "[stack]");
    out.push_back(r);
  }
  return out;
}

void to_dump_context(const CONTEXT& from, amd64_context& to) {
  to = {};
  to.context_flags = from.ContextFlags;
  to.eflags = from.EFlags;
  to.rax = from.Rax, to.rcx = from.Rcx, to.rdx = from.Rdx, to.rbx = from.Rbx;
  to.rsp = from.Rsp, to.rbp = from.Rbp, to.rsi = from.Rsi, to.rdi = from.Rdi;
  to.r8 = from.R8, to.r9 = from.R9, to.r10 = from.R10, to.r11 = from.R11;
  to.r12 = from.R12, to.r13 = from.R13, to.r14 = from.R14, to.r15 = from.R15;
  to.rip = from.Rip;
}

// The stack of a thread of this process from its stack pointer up, as far as the stack's region goes.
std::vector<std::uint8_t> stack_of(std::uint64_t rsp, bool calling_thread) {
  std::uint64_t high = 0;
  if (calling_thread) {
    ULONG_PTR low = 0, top = 0;
    GetCurrentThreadStackLimits(&low, &top);
    high = top;
  } else {
    for (const region& r : own_regions()) {
      if (rsp >= r.begin && rsp < r.end) high = r.end;
    }
  }
  if (rsp == 0 || high <= rsp) return {};
  return read_own_memory(rsp, std::min<std::uint64_t>(high - rsp, k_stack_bytes));
}

#pragma pack(push, 4)
struct dump_thread {
  std::uint32_t thread_id, suspend_count, priority_class, priority;
  std::uint64_t teb;
  std::uint64_t stack_start;
  minidump_location stack;
  minidump_location context;
};
struct dump_module {
  std::uint64_t base;
  std::uint32_t size, checksum, time_stamp, name_rva;
  std::uint32_t version_info[13];
  minidump_location cv_record, misc_record;
  std::uint64_t reserved0, reserved1;
};
struct dump_exception_stream {
  std::uint32_t thread_id, alignment;
  std::uint32_t code, flags;
  std::uint64_t record, address;
  std::uint32_t parameter_count, unused;
  std::uint64_t parameters[15];
  minidump_location context;
};
struct dump_system_info {
  std::uint16_t architecture, level, revision;
  std::uint8_t processors, product_type;
  std::uint32_t major, minor, build, platform_id, csd_rva;
  std::uint16_t suite_mask, reserved;
  std::uint32_t cpu[6];
};
struct dump_misc_info {
  std::uint32_t size, flags, process_id, create_time, user_time, kernel_time;
};
struct memory_descriptor {
  std::uint64_t start;
  minidump_location memory;
};
struct memory_descriptor64 {
  std::uint64_t start, size;
};
struct dump_memory_info {
  std::uint64_t base, allocation_base;
  std::uint32_t allocation_protect, alignment1;
  std::uint64_t region_size;
  std::uint32_t state, protect, type, alignment2;
};
struct dump_thread_info {
  std::uint32_t thread_id, dump_flags, dump_error, exit_status;
  std::uint64_t create_time, exit_time, kernel_time, user_time, start_address, affinity;
};
#pragma pack(pop)
static_assert(sizeof(dump_thread) == 48 && sizeof(dump_module) == 108 && sizeof(dump_exception_stream) == 168);
static_assert(sizeof(dump_system_info) == 56 && sizeof(dump_misc_info) == 24 && sizeof(dump_memory_info) == 48);
static_assert(sizeof(dump_thread_info) == 64);

std::uint32_t unix_time(std::uint64_t filetime) {
  constexpr std::uint64_t k_1970 = 116444736000000000ull;
  return filetime > k_1970 ? static_cast<std::uint32_t>((filetime - k_1970) / 10000000) : 0;
}

class writer {
 public:
  writer(HANDLE process, DWORD pid, MINIDUMP_TYPE type, const MINIDUMP_EXCEPTION_INFORMATION* exception)
      : process_(process), pid_(pid), type_(type), exception_(exception), own_(pid == GetCurrentProcessId()) {
    RtlCaptureContext(&caller_context_);
  }

  const std::vector<std::uint8_t>& build(const MINIDUMP_USER_STREAM_INFORMATION* user) {
    system_info();
    misc_info();
    threads();
    modules();
    if (exception_ && exception_->ExceptionPointers) exception_stream();
    if (user) {
      for (ULONG i = 0; i < user->UserStreamCount; ++i) {
        const MINIDUMP_USER_STREAM& s = user->UserStreamArray[i];
        image_.add_stream(s.Type, image_.append(s.Buffer, s.Buffer ? s.BufferSize : 0));
      }
    }
    memory_list();
    if (own_ && (type_ & MiniDumpWithFullMemory)) full_memory();
    if (type_ & MiniDumpWithHandleData) handle_data();
    if (own_ && (type_ & MiniDumpWithFullMemoryInfo)) memory_info();
    if (type_ & MiniDumpWithThreadInfo) thread_info();
    if (type_ & MiniDumpWithTokenInformation) token();
    return image_.finish(unix_time(plx::platform::current_machine().now_filetime()), type_);
  }

 private:
  void system_info() {
    const auto& p = plx::platform::current_machine().profile();
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    dump_system_info info{};
    info.architecture = p.architecture == L"x86" ? 0 : (p.architecture == L"arm64" ? 12 : 9);
    info.processors = static_cast<std::uint8_t>(si.dwNumberOfProcessors);
    info.product_type = static_cast<std::uint8_t>(p.product_type);
    info.major = p.major_version;
    info.minor = p.minor_version;
    info.build = p.build_number;
    info.platform_id = 2;
    info.suite_mask = p.suite_mask;
    info.csd_rva = image_.append_string(p.csd_version);
    image_.add_stream(SystemInfoStream, image_.append_value(info));
  }

  void misc_info() {
    dump_misc_info info{sizeof(dump_misc_info), 0x1, pid_, 0, 0, 0};
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(process_, &created, &exited, &kernel, &user)) {
      info.flags |= 0x2;
      info.create_time =
          unix_time((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    }
    image_.add_stream(MiscInfoStream, image_.append_value(info));
  }

  std::vector<DWORD> thread_ids() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, pid_);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e)) {
      if (e.th32OwnerProcessID == pid_) ids.push_back(e.th32ThreadID);
    }
    CloseHandle(snap);
    return ids;
  }

  void threads() {
    std::vector<DWORD> ids = thread_ids();
    const DWORD caller = GetCurrentThreadId();
    if (own_ && std::find(ids.begin(), ids.end(), caller) == ids.end()) ids.insert(ids.begin(), caller);
    std::vector<dump_thread> list;
    for (DWORD id : ids) {
      dump_thread t{};
      t.thread_id = id;
      amd64_context context{};
      bool known = false;
      if (own_ && exception_ && exception_->ExceptionPointers && exception_->ThreadId == id &&
          exception_->ExceptionPointers->ContextRecord) {
        to_dump_context(*exception_->ExceptionPointers->ContextRecord, context);
        known = true;
      } else if (own_ && id == caller) {
        to_dump_context(caller_context_, context);
        known = true;
      }
      t.context = image_.append_value(context);
      if (known) {
        const std::vector<std::uint8_t> stack = stack_of(context.rsp, id == caller);
        if (!stack.empty()) {
          t.stack_start = context.rsp;
          t.stack = image_.append(stack.data(), stack.size());
          stacks_.push_back({t.stack_start, t.stack});
        }
      }
      list.push_back(t);
    }
    const std::uint32_t count = static_cast<std::uint32_t>(list.size());
    const minidump_location head = image_.append_value(count);
    if (!list.empty()) image_.append(list.data(), list.size() * sizeof(dump_thread));
    image_.add_stream(ThreadListStream, {static_cast<std::uint32_t>(4 + list.size() * sizeof(dump_thread)),
                                         head.rva});
    thread_ids_ = ids;
  }

  void modules() {
    struct entry {
      std::uint64_t base;
      std::uint32_t size;
      std::wstring path;
    };
    std::vector<entry> found;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid_);
    if (snap != INVALID_HANDLE_VALUE) {
      MODULEENTRY32W e{};
      e.dwSize = sizeof e;
      for (BOOL ok = Module32FirstW(snap, &e); ok; ok = Module32NextW(snap, &e)) {
        found.push_back({reinterpret_cast<std::uint64_t>(e.modBaseAddr), e.modBaseSize, e.szExePath});
      }
      CloseHandle(snap);
    }
    std::vector<dump_module> list;
    for (const entry& e : found) {
      dump_module m{};
      m.base = e.base;
      m.size = e.size;
      m.name_rva = image_.append_string(e.path);
      list.push_back(m);
    }
    const std::uint32_t count = static_cast<std::uint32_t>(list.size());
    const minidump_location head = image_.append_value(count);
    if (!list.empty()) image_.append(list.data(), list.size() * sizeof(dump_module));
    image_.add_stream(ModuleListStream, {static_cast<std::uint32_t>(4 + list.size() * sizeof(dump_module)),
                                         head.rva});
  }

  void exception_stream() {
    const EXCEPTION_POINTERS& pointers = *exception_->ExceptionPointers;
    dump_exception_stream s{};
    s.thread_id = exception_->ThreadId;
    if (pointers.ExceptionRecord) {
      const EXCEPTION_RECORD& r = *pointers.ExceptionRecord;
      s.code = r.ExceptionCode;
      s.flags = r.ExceptionFlags;
      s.record = reinterpret_cast<std::uint64_t>(r.ExceptionRecord);
      s.address = reinterpret_cast<std::uint64_t>(r.ExceptionAddress);
      s.parameter_count = std::min<DWORD>(r.NumberParameters, EXCEPTION_MAXIMUM_PARAMETERS);
      for (DWORD i = 0; i < s.parameter_count; ++i) s.parameters[i] = r.ExceptionInformation[i];
    }
    amd64_context context{};
    if (pointers.ContextRecord) to_dump_context(*pointers.ContextRecord, context);
    s.context = image_.append_value(context);
    image_.add_stream(ExceptionStream, image_.append_value(s));
  }

  // The stacks already written, as the memory list of the dump.
  void memory_list() {
    const std::uint32_t count = static_cast<std::uint32_t>(stacks_.size());
    const minidump_location head = image_.append_value(count);
    if (!stacks_.empty()) image_.append(stacks_.data(), stacks_.size() * sizeof(memory_descriptor));
    image_.add_stream(MemoryListStream,
                      {static_cast<std::uint32_t>(4 + stacks_.size() * sizeof(memory_descriptor)), head.rva});
  }

  void full_memory() {
    std::vector<memory_descriptor64> ranges;
    std::vector<std::vector<std::uint8_t>> contents;
    std::size_t total = 0;
    for (const region& r : own_regions()) {
      const std::size_t size = r.end - r.begin;
      if (!r.private_anonymous || size > k_largest_region || total + size > k_full_memory_bytes) continue;
      std::vector<std::uint8_t> bytes = read_own_memory(r.begin, size);
      if (bytes.empty()) continue;
      total += size;
      ranges.push_back({r.begin, size});
      contents.push_back(std::move(bytes));
    }
    const std::uint64_t head[2] = {ranges.size(), 0};
    const minidump_location at = image_.append(head, sizeof head);
    if (!ranges.empty()) image_.append(ranges.data(), ranges.size() * sizeof(memory_descriptor64));
    const std::uint64_t base = image_.append(nullptr, 0).rva;
    image_.patch(at.rva + 8, &base, sizeof base);
    for (const auto& bytes : contents) image_.append(bytes.data(), bytes.size());
    image_.add_stream(Memory64ListStream,
                      {static_cast<std::uint32_t>(16 + ranges.size() * sizeof(memory_descriptor64)), at.rva});
  }

  // The machine keeps no per-handle facts worth a descriptor: the stream says so with none.
  void handle_data() {
    const std::uint32_t head[4] = {16, 40, 0, 0};
    image_.add_stream(HandleDataStream, image_.append(head, sizeof head));
  }

  void memory_info() {
    std::vector<dump_memory_info> list;
    for (const region& r : own_regions()) {
      dump_memory_info m{};
      m.base = m.allocation_base = r.begin;
      m.allocation_protect = m.protect = r.protect;
      m.region_size = r.end - r.begin;
      m.state = 0x1000;  // MEM_COMMIT
      m.type = r.private_anonymous ? 0x20000 : 0x1000000;
      list.push_back(m);
    }
    struct {
      std::uint32_t header_size, entry_size;
      std::uint64_t count;
    } head{16, sizeof(dump_memory_info), list.size()};
    const minidump_location at = image_.append(&head, sizeof head);
    if (!list.empty()) image_.append(list.data(), list.size() * sizeof(dump_memory_info));
    image_.add_stream(MemoryInfoListStream,
                      {static_cast<std::uint32_t>(16 + list.size() * sizeof(dump_memory_info)), at.rva});
  }

  void thread_info() {
    std::vector<dump_thread_info> list;
    for (DWORD id : thread_ids_) {
      dump_thread_info t{};
      t.thread_id = id;
      list.push_back(t);
    }
    const std::uint32_t head[3] = {12, sizeof(dump_thread_info), static_cast<std::uint32_t>(list.size())};
    const minidump_location at = image_.append(head, sizeof head);
    if (!list.empty()) image_.append(list.data(), list.size() * sizeof(dump_thread_info));
    image_.add_stream(ThreadInfoListStream,
                      {static_cast<std::uint32_t>(12 + list.size() * sizeof(dump_thread_info)), at.rva});
  }

  // One entry: the user's SID as text, which is what the machine's tokens know of their user.
  void token() {
    const std::vector<std::uint8_t> sid = plx::platform::to_utf16le(
        plx::platform::current_machine().profile().user_sid);
    const std::uint32_t element[3] = {static_cast<std::uint32_t>(12 + sid.size()), 1, 0};
    const std::uint32_t entry_size = static_cast<std::uint32_t>(sizeof element + sid.size());
    const std::uint32_t head[4] = {16 + entry_size, 1, 16, 12};
    const minidump_location at = image_.append(head, sizeof head);
    image_.append(element, sizeof element);
    image_.append(sid.data(), sid.size());
    image_.add_stream(TokenStream, {16 + entry_size, at.rva});
  }

  HANDLE process_;
  DWORD pid_;
  MINIDUMP_TYPE type_;
  const MINIDUMP_EXCEPTION_INFORMATION* exception_;
  bool own_;
  CONTEXT caller_context_{};
  minidump_image image_;
  std::vector<memory_descriptor> stacks_;
  std::vector<DWORD> thread_ids_;
};

}  // namespace

BOOL WINAPI MiniDumpWriteDump(HANDLE process, DWORD process_id, HANDLE file, MINIDUMP_TYPE dump_type,
                              PMINIDUMP_EXCEPTION_INFORMATION exception_param,
                              PMINIDUMP_USER_STREAM_INFORMATION user_stream_param,
                              PMINIDUMP_CALLBACK_INFORMATION) {
  constexpr DWORD k_invalid_argument = 0x80070057;
  if (!process || !file || file == INVALID_HANDLE_VALUE || (exception_param && exception_param->ClientPointers)) {
    SetLastError(k_invalid_argument);
    return FALSE;
  }
  if (refused(dump_type)) {
    SetLastError(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_PARTIAL_COPY)));
    return FALSE;
  }
  writer w(process, process_id, dump_type, exception_param);
  const std::vector<std::uint8_t>& image = w.build(user_stream_param);
  DWORD written = 0;
  if (!WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr)) return FALSE;
  if (written != image.size()) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
