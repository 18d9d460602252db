#include "guard/crashguard/dumps/exception_classification.h"

#include <cstring>
#include <typeinfo>
#include <new>

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/dumps/dump_forms.h"
#include "platform/modules/loader_lock.h"
#include "platform/windows.h"
#include "platform/base/native.h"
#include "platform/memory/memory_regions.h"

namespace plx::crashguard {

namespace {

log::LogSite Site(int line) { return CrashSite("7E19C4D3", line); }

constexpr DWORD kCallbackReturnedWhileImpersonating = 0xC0000710;
constexpr DWORD kThreadPoolHandleException = 0xC000070A;
constexpr std::size_t kMessageBytes = 260;

// Copies `size` bytes of this process at `address`; false when any of them cannot be read.
struct Copy {
  const unsigned char* from;
  unsigned char* to;
  std::size_t size;
};

[[gnu::no_sanitize("address", "undefined")]] void CopyBytes(void* context) {
  auto* c = static_cast<Copy*>(context);
  for (std::size_t i = 0; i < c->size; ++i) c->to[i] = c->from[i];
}

bool CheckedRead(ULONG_PTR address, void* out, std::size_t size) {
  Copy copy{reinterpret_cast<const unsigned char*>(address), static_cast<unsigned char*>(out), size};
  return platform::guard_faults(&CopyBytes, &copy) == 0;
}

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  return module;
}

Classification Diagnostic(EXCEPTION_POINTERS* pointers) {
  Classification c;
  c.pointers = pointers;
  const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
  const DWORD code = r.ExceptionCode;
  const DWORD count = std::min<DWORD>(r.NumberParameters, EXCEPTION_MAXIMUM_PARAMETERS);
  switch (code & 0xFF) {
    case 1:
      c.dump = true, c.flags = DumpRequestFlags::LevelBase20;
      break;
    case 2:
      c.dump = true, c.flags = DumpRequestFlags::LevelBase10;
      break;
    case 4:
      c.dump = true, c.flags = DumpRequestFlags::FullMemory | DumpRequestFlags::Manual;
      if (code & 0x800) c.flags |= DumpRequestFlags::Uncounted;
      break;
    default:
      return c;
  }
  if ((code & 0x100) && count >= 2 && r.ExceptionInformation[0] != 0 && r.ExceptionInformation[1] != 0) {
    char message[kMessageBytes];
    const std::size_t size = std::min<ULONG_PTR>(r.ExceptionInformation[0], kMessageBytes);
    if (CheckedRead(r.ExceptionInformation[1], message, size)) c.text += "\nReason: " + std::string(message, size);
  }
  if (code & 0x200) {
    c.text +=
        "\nDump contains a C++ exception, its pointer is stored as Parameter[3] of the exception record. Use .ecxr "
        "to see the line of exception instantiation.";
  }
  if ((code & 0x400) && count >= 3 && r.ExceptionInformation[2] != 0) {
    EXCEPTION_POINTERS earlier{};
    if (CheckedRead(r.ExceptionInformation[2], &earlier, sizeof earlier) && earlier.ExceptionRecord) {
      auto* target = reinterpret_cast<EXCEPTION_POINTERS*>(r.ExceptionInformation[2]);
      target->ExceptionRecord->NumberParameters = count;
      std::memcpy(target->ExceptionRecord->ExceptionInformation, r.ExceptionInformation, count * sizeof(ULONG_PTR));
      c.pointers = target;
    }
  }
  return c;
}

}  // namespace

Classification ClassifyFirstChance(EXCEPTION_POINTERS* pointers, bool dump_bad_alloc, bool debugger_handles) {
  Classification none;
  none.pointers = pointers;
  if (!pointers || !pointers->ExceptionRecord) return none;
  const EXCEPTION_RECORD& r = *pointers->ExceptionRecord;

  // The loader swallows exceptions raised while it holds its lock: those in ntdll itself are left alone.
  if (!RtlDllShutdownInProgress() && RtlIsCriticalSectionLockedByThread(RtlGetCurrentPeb()->LoaderLock)) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll && ModuleOf(r.ExceptionAddress) == ntdll) {
      log::Warning(Site(__LINE__), "Ignoring ntdll.dll exception: 0x{:08X}, ntdll.dll offset 0x{:08X}.",
                   r.ExceptionCode,
                   reinterpret_cast<std::uintptr_t>(r.ExceptionAddress) - reinterpret_cast<std::uintptr_t>(ntdll));
    }
    // The machine has no frame-based handlers: the registration chain is empty and names no ntdll handler.
  }
  if (r.ExceptionCode == kCppExceptionCode) {
    if (!dump_bad_alloc || r.NumberParameters < 3 || r.ExceptionInformation[0] != kCppExceptionMagic ||
        r.ExceptionInformation[2] == 0) {
      return none;
    }
    const auto* type = reinterpret_cast<const std::type_info*>(r.ExceptionInformation[2]);
    if (*type == typeid(std::bad_alloc)) {
      Classification c;
      c.dump = true;
      c.pointers = pointers;
      return c;
    }
    return none;
  }
  if ((r.ExceptionCode >> 16) == 0xCEDE) {
    if (debugger_handles) return none;
    return Diagnostic(pointers);
  }
  return none;
}

bool IsHarmlessException(EXCEPTION_POINTERS* pointers, const void* control_routine) {
  if (!pointers || !pointers->ExceptionRecord) return false;
  EXCEPTION_RECORD& r = *pointers->ExceptionRecord;
  CONTEXT* context = pointers->ContextRecord;
  const auto address = reinterpret_cast<std::uintptr_t>(r.ExceptionAddress);
  if (control_routine && context && r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
      (address & 0xFFFF) == (reinterpret_cast<std::uintptr_t>(control_routine) & 0xFFFF)) {
    std::uint32_t second = 0;
    if (!CheckedRead(context->Rsp + 4, &second, sizeof second)) {
      log::Error(Site(__LINE__), "Error: access violated when intercepting stack addresses in HandleKernel32RelocBug");
    } else if (second >= 0x80000000u && second <= 0x80000008u) {
      log::Warning(Site(__LINE__), "Warning: Relocated kernel32 detected.");
      context->Rip = reinterpret_cast<DWORD64>(control_routine);
      return true;
    }
  }
  if (context && r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && address == 0 && r.NumberParameters == 2 &&
      (r.ExceptionInformation[0] == 0 || r.ExceptionInformation[0] == 8)) {
    std::uint64_t return_address = 0;
    if (CheckedRead(context->Rsp, &return_address, sizeof return_address)) {
      MEMORY_BASIC_INFORMATION region{};
      const HMODULE ole32 = GetModuleHandleW(L"ole32.dll");
      const HMODULE combase = GetModuleHandleW(L"combase.dll");
      if (VirtualQuery(reinterpret_cast<LPCVOID>(return_address), &region, sizeof region) &&
          region.AllocationBase &&
          (region.AllocationBase == static_cast<void*>(ole32) || region.AllocationBase == static_cast<void*>(combase))) {
        context->Rip = return_address;
        context->Rsp += 8;
        return true;
      }
    }
  }
  if (r.ExceptionCode == kCallbackReturnedWhileImpersonating && RevertToSelf()) {
    log::Warning(Site(__LINE__), "Warning: STATUS_CALLBACK_RETURNED_WHILE_IMPERSONATING exception was dispatched.");
    return true;
  }
  if (r.ExceptionCode == kThreadPoolHandleException) {
    log::Warning(Site(__LINE__), "Warning: STATUS_THREADPOOL_HANDLE_EXCEPTION exception was dispatched.");
    return true;
  }
  return false;
}

}  // namespace plx::crashguard
