// Process/thread attribute lists: a fixed number of (attribute, value, size) slots after a small header.
#include <cstddef>
#include <new>

#include "platform/base/errors.h"
#include "platform/processes/processes.h"

struct process_attribute {
  DWORD_PTR attribute;
  PVOID value;
  SIZE_T size;
};

struct PROC_THREAD_ATTRIBUTE_LIST {
  DWORD magic;
  DWORD capacity;
  DWORD count;
  process_attribute slots[1];
};

namespace {

constexpr DWORD k_list_magic = 0x4C545450;  // "PTTL"

SIZE_T list_size(DWORD count) {
  return offsetof(PROC_THREAD_ATTRIBUTE_LIST, slots) + (count ? count : 1) * sizeof(process_attribute);
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL WINAPI InitializeProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags,
                                              PSIZE_T size) {
  if (flags != 0 || !size) return fail(ERROR_INVALID_PARAMETER);
  const SIZE_T needed = list_size(count);
  if (!list || *size < needed) {
    *size = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  list->magic = k_list_magic;
  list->capacity = count;
  list->count = 0;
  return TRUE;
}

BOOL WINAPI UpdateProcThreadAttribute(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute,
                                      PVOID value, SIZE_T size, PVOID previous, PSIZE_T return_size) {
  if (!list || list->magic != k_list_magic || flags != 0 || previous || return_size) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  switch (attribute) {
    case PROC_THREAD_ATTRIBUTE_PARENT_PROCESS:
      if (size != sizeof(HANDLE)) return fail(ERROR_BAD_LENGTH);
      break;
    case PROC_THREAD_ATTRIBUTE_HANDLE_LIST:
      if (size == 0 || size % sizeof(HANDLE) != 0) return fail(ERROR_BAD_LENGTH);
      break;
    case PROC_THREAD_ATTRIBUTE_PROTECTION_LEVEL:
      if (size != sizeof(DWORD)) return fail(ERROR_BAD_LENGTH);
      break;
    default: return fail(ERROR_NOT_SUPPORTED);
  }
  if (!value) return fail(ERROR_INVALID_PARAMETER);
  for (DWORD i = 0; i < list->count; ++i) {
    if (list->slots[i].attribute == attribute) {
      list->slots[i].value = value;
      list->slots[i].size = size;
      return TRUE;
    }
  }
  if (list->count >= list->capacity) return fail(ERROR_GEN_FAILURE);
  list->slots[list->count++] = process_attribute{attribute, value, size};
  return TRUE;
}

void WINAPI DeleteProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list) {
  if (list && list->magic == k_list_magic) list->magic = 0;
}

namespace plx::platform::detail {

// The value of an attribute in a list, or nullptr.
const void* find_process_attribute(const PROC_THREAD_ATTRIBUTE_LIST* list, DWORD_PTR attribute, SIZE_T* size) {
  if (!list || list->magic != k_list_magic) return nullptr;
  for (DWORD i = 0; i < list->count; ++i) {
    if (list->slots[i].attribute == attribute) {
      if (size) *size = list->slots[i].size;
      return list->slots[i].value;
    }
  }
  return nullptr;
}

bool valid_attribute_list(const PROC_THREAD_ATTRIBUTE_LIST* list) { return list && list->magic == k_list_magic; }

}  // namespace plx::platform::detail
