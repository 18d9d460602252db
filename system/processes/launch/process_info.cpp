// Started-process records and attribute lists.
#include "system/processes/launch/process_info.h"

#include <cstdlib>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"

namespace plx::systools {

ProcessInfo::ProcessInfo(const PROCESS_INFORMATION& started)
    : process(started.hProcess), thread(started.hThread), process_id(started.dwProcessId),
      thread_id(started.dwThreadId) {}

ProcessInfo::~ProcessInfo() {
  error.reset();
  if (thread) CloseHandle(thread);
  if (process) CloseHandle(process);
}

ProcessInfo::ProcessInfo(ProcessInfo&& other) noexcept
    : process(std::exchange(other.process, nullptr)), thread(std::exchange(other.thread, nullptr)),
      process_id(std::exchange(other.process_id, 0)), thread_id(std::exchange(other.thread_id, 0)),
      error(std::move(other.error)) {}

ProcessInfo& ProcessInfo::operator=(ProcessInfo&& other) noexcept {
  std::swap(process, other.process);
  std::swap(thread, other.thread);
  std::swap(process_id, other.process_id);
  std::swap(thread_id, other.thread_id);
  std::swap(error, other.error);
  return *this;
}

ProcThreadAttributeList::ProcThreadAttributeList() {
  SIZE_T size = 0;
  if (!InitializeProcThreadAttributeList(nullptr, 1, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    throw exceptions::error(static_cast<int>(GetLastError()), "InitializeProcThreadAttributeList get size");
  }
  auto* block = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(std::malloc(size));
  if (!block) throw exceptions::error(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), "InitializeProcThreadAttributeList malloc");
  if (!InitializeProcThreadAttributeList(block, 1, 0, &size)) {
    const DWORD error = GetLastError();
    std::free(block);
    throw exceptions::error(static_cast<int>(error), "InitializeProcThreadAttributeList init");
  }
  list_ = block;
}

ProcThreadAttributeList::~ProcThreadAttributeList() {
  DeleteProcThreadAttributeList(list_);
  std::free(list_);
}

}  // namespace plx::systools
