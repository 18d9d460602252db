// The image path of a process, read from the process parameters its environment block points to.
#include <cstring>
#include <limits>
#include <new>

#include "base/root/queries/native_entry_points.h"
#include "base/root/queries/process_queries.h"
#include "base/root/queries/query_errors.h"
#include "base/root/queries/root_facts.h"
#include "platform/base/native.h"
#include "platform/windows.h"

namespace plx::root {

namespace {

using query_fn = decltype(&NtQueryInformationProcess);
using read64_fn = decltype(&NtWow64ReadVirtualMemory64);

// Where the image path descriptor sits in each layout of the environment block and the parameters.
struct layout {
  DWORD peb_read;         // bytes read of the block
  DWORD parameters_at;    // offset of the parameters pointer in the block
  DWORD parameters_read;  // bytes read of the parameters
  DWORD image_at;         // offset of ImagePathName in the parameters
  DWORD pointer_size;
  DWORD command_at;  // offset of CommandLine in the parameters
};
constexpr layout k_layout32{20, 0x10, 76, 0x38, 4, 0x40};
constexpr layout k_layout64{40, 0x20, 136, 0x60, 8, 0x70};
// The layout of this build's own pointers, which the native basic query reports in.
constexpr layout k_layout_native = sizeof(void*) == 8 ? k_layout64 : k_layout32;

class memory_reader {
 public:
  explicit memory_reader(HANDLE process)
      : process_(process), read64_(queries_detail::ntdll_entry<read64_fn>("NtWow64ReadVirtualMemory64")) {}

  DWORD read(ULONGLONG address, void* out, DWORD size) const {
    if (read64_) {
      ULONGLONG got = 0;
      const NTSTATUS status = read64_(process_, address, out, size, &got);
      if (status == STATUS_PARTIAL_COPY || (NT_SUCCESS(status) && got < size)) return k_error_partial_read;
      return NT_SUCCESS(status) ? ERROR_SUCCESS : queries_detail::status_to_error(status);
    }
    // The documented read takes this build's pointers only.
    if constexpr (sizeof(std::uintptr_t) < sizeof(ULONGLONG)) {
      if (address > std::numeric_limits<std::uintptr_t>::max()) return ERROR_INVALID_PARAMETER;
    }
    SIZE_T got = 0;
    const BOOL ok =
        ReadProcessMemory(process_, reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), out, size, &got);
    if ((!ok && GetLastError() == ERROR_PARTIAL_COPY) || (ok && got < size)) return k_error_partial_read;
    return ok ? ERROR_SUCCESS : GetLastError();
  }

 private:
  HANDLE process_;
  read64_fn read64_;
};

ULONGLONG pointer_at(const unsigned char* bytes, DWORD offset, DWORD pointer_size) {
  if (pointer_size == 4) {
    std::uint32_t p;
    std::memcpy(&p, bytes + offset, 4);
    return p;
  }
  ULONGLONG p;
  std::memcpy(&p, bytes + offset, 8);
  return p;
}

// The environment block and its layout: the 32-bit block of a WOW64 process on a 64-bit system, else the
// 64-bit block through the WOW64 query, else what the native query gives in this build's layout.
DWORD locate_block(HANDLE process, ULONGLONG& block, layout& shape) {
  const auto query = queries_detail::ntdll_entry<query_fn>("NtQueryInformationProcess");
  const auto query64 = queries_detail::ntdll_entry<query_fn>("NtWow64QueryInformationProcess64");
  const std::uint16_t architecture = queries_detail::native_architecture();
  const bool system64 = architecture == 6 || architecture == 7 || architecture == 9 || architecture == 12;
  if (system64 && query) {
    ULONG_PTR peb32 = 0;
    if (query(process, ProcessWow64Information, &peb32, sizeof peb32, nullptr) == STATUS_SUCCESS && peb32) {
      block = peb32;
      shape = k_layout32;
      return ERROR_SUCCESS;
    }
  }
  NTSTATUS status;
  if (query64) {
    PROCESS_BASIC_INFORMATION64 info{};
    status = query64(process, ProcessBasicInformation, &info, sizeof info, nullptr);
    block = info.PebBaseAddress;
    shape = k_layout64;
  } else if (query) {
    PROCESS_BASIC_INFORMATION info{};
    status = query(process, ProcessBasicInformation, &info, sizeof info, nullptr);
    block = reinterpret_cast<std::uintptr_t>(info.PebBaseAddress);
    shape = k_layout_native;
  } else {
    return ERROR_PROC_NOT_FOUND;
  }
  return NT_SUCCESS(status) ? ERROR_SUCCESS : queries_detail::status_to_error(status);
}

// The text of the parameters' UNICODE_STRING at `offset` of the layout's parameters (ImagePathName or
// CommandLine); an empty descriptor gives an empty text.
DWORD read_parameter_text(HANDLE process, DWORD layout::*offset, wchar_t** path) {
  ULONGLONG block = 0;
  layout shape{};
  if (const DWORD e = locate_block(process, block, shape)) return e;
  const memory_reader reader(process);
  unsigned char peb[40] = {};
  if (const DWORD e = reader.read(block, peb, shape.peb_read)) return e;
  const ULONGLONG parameters = pointer_at(peb, shape.parameters_at, shape.pointer_size);
  unsigned char params[136] = {};
  if (const DWORD e = reader.read(parameters, params, shape.parameters_read)) return e;
  USHORT length = 0;
  std::memcpy(&length, params + shape.*offset, sizeof length);
  const ULONGLONG text = pointer_at(params, shape.*offset + shape.pointer_size, shape.pointer_size);

  const std::size_t chars = length / sizeof(wchar_t);
  auto* out = new (std::nothrow) wchar_t[chars + 1]();
  if (!out) return ERROR_NOT_ENOUGH_MEMORY;
  if (chars) {
    if (const DWORD e = reader.read(text, out, static_cast<DWORD>(chars * sizeof(wchar_t)))) {
      delete[] out;
      return e;
    }
  }
  *path = out;
  return ERROR_SUCCESS;
}

DWORD read_process_text(DWORD process_id, DWORD layout::*offset, wchar_t** text) {
  if (!text) return k_error_bad_arguments;
  *text = nullptr;
  const queries_detail::process_handle process(process_id, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                                               PROCESS_QUERY_INFORMATION);
  if (!process.get()) return GetLastError();
  return read_parameter_text(process.get(), offset, text);
}

}  // namespace

DWORD GetProcessImagePath(DWORD process_id, wchar_t** path) {
  return read_process_text(process_id, &layout::image_at, path);
}

void FreeProcessImagePath(wchar_t* path) { delete[] path; }

DWORD GetProcessCommandLine(DWORD process_id, wchar_t** command_line) {
  return read_process_text(process_id, &layout::command_at, command_line);
}

void FreeProcessCommandLine(wchar_t* command_line) { delete[] command_line; }

}  // namespace plx::root
