// The record of a started process (its handles, ids and, for per-session starts, the error of a failed one)
// and the holder of a one-attribute process/thread attribute list.
//
// Thread safety: a record or list belongs to one thread at a time.
#pragma once

#include <exception>
#include <memory>

#include "platform/processes/processes.h"

namespace plx::systools {

struct ProcessInfo {
  HANDLE process = nullptr;  // owned
  HANDLE thread = nullptr;   // owned
  DWORD process_id = 0;
  DWORD thread_id = 0;
  std::shared_ptr<std::exception> error;

  ProcessInfo() = default;
  explicit ProcessInfo(const PROCESS_INFORMATION& started);
  ~ProcessInfo();
  ProcessInfo(ProcessInfo&& other) noexcept;
  // Takes over the other record; the handles held before end up in `other`, which closes them.
  ProcessInfo& operator=(ProcessInfo&& other) noexcept;
  ProcessInfo(const ProcessInfo&) = delete;
  ProcessInfo& operator=(const ProcessInfo&) = delete;
};

class ProcThreadAttributeList {
 public:
  ProcThreadAttributeList();
  ~ProcThreadAttributeList();
  ProcThreadAttributeList(const ProcThreadAttributeList&) = delete;
  ProcThreadAttributeList& operator=(const ProcThreadAttributeList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace plx::systools
