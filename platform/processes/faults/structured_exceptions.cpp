// Dispatch of raised exceptions: vectored handlers, the frame filter of raise_in_frame, the thread's
// translator, and last the end of the process. Handlers are called on a snapshot of the list taken under the
// lock, so a handler may raise again, add or remove handlers without deadlocking.
#include "platform/processes/structured_exceptions.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/errors.h"
#include "platform/processes/detail/last_chance.h"
#include "platform/processes/processes.h"

namespace {

struct vectored_handler {
  PVECTORED_EXCEPTION_HANDLER function;
  std::atomic<bool> removed{false};
};

struct handler_list {
  std::mutex lock;
  std::vector<std::shared_ptr<vectored_handler>> handlers;
};

handler_list& handlers() {
  static auto* list = new handler_list;  // raising stays possible during static destruction
  return *list;
}

thread_local _se_translator_function t_translator = nullptr;

std::vector<std::shared_ptr<vectored_handler>> snapshot() {
  auto& list = handlers();
  std::lock_guard<std::mutex> g(list.lock);
  return list.handlers;
}

bool a_handler_continues(EXCEPTION_POINTERS& pointers) {
  for (const auto& h : snapshot()) {
    if (h->removed.load()) continue;
    if (h->function(&pointers) == EXCEPTION_CONTINUE_EXECUTION) return true;
  }
  return false;
}

[[noreturn]] void unhandled(DWORD code) {
  std::fprintf(stderr, "Unhandled exception 0x%08X\n", static_cast<unsigned>(code));
  std::fflush(stderr);
  ExitProcess(code);
}

EXCEPTION_RECORD make_record(DWORD code, DWORD flags, DWORD parameter_count, const ULONG_PTR* parameters) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code;
  record.ExceptionFlags = flags & EXCEPTION_NONCONTINUABLE;
  record.ExceptionRecord = nullptr;
  record.ExceptionAddress = reinterpret_cast<PVOID>(&RaiseException);
  record.NumberParameters = parameters ? std::min(parameter_count, EXCEPTION_MAXIMUM_PARAMETERS) : 0;
  std::copy_n(parameters ? parameters : record.ExceptionInformation, record.NumberParameters,
              record.ExceptionInformation);
  return record;
}

// Returns EXCEPTION_CONTINUE_EXECUTION or, with a filter, EXCEPTION_EXECUTE_HANDLER; otherwise the translator
// throws or the process ends. Continuing a non-continuable exception raises EXCEPTION_NONCONTINUABLE_EXCEPTION
// (chained to the original) as Windows does; continuing that one too leaves it unhandled.
LONG dispatch(EXCEPTION_RECORD& record, CONTEXT& context, plx::platform::exception_filter filter,
              void* filter_context) {
  EXCEPTION_POINTERS pointers{&record, &context};
  const bool noncontinuable = (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) != 0;
  if (a_handler_continues(pointers)) {
    if (!noncontinuable) return EXCEPTION_CONTINUE_EXECUTION;
    if (record.ExceptionCode == EXCEPTION_NONCONTINUABLE_EXCEPTION && record.ExceptionRecord) {
      unhandled(record.ExceptionCode);
    }
    EXCEPTION_RECORD refused{};
    refused.ExceptionCode = EXCEPTION_NONCONTINUABLE_EXCEPTION;
    refused.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    refused.ExceptionRecord = &record;
    refused.ExceptionAddress = record.ExceptionAddress;
    return dispatch(refused, context, filter, filter_context);
  }
  if (filter) {
    const LONG decision = filter(&pointers, filter_context);
    if (decision > 0) return EXCEPTION_EXECUTE_HANDLER;
    if (decision < 0) return noncontinuable ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_EXECUTION;
  }
  if (t_translator) t_translator(record.ExceptionCode, &pointers);
  if (plx::platform::detail::last_chance(pointers) == EXCEPTION_CONTINUE_EXECUTION && !noncontinuable) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  unhandled(record.ExceptionCode);
}

}  // namespace

PVOID WINAPI AddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
  if (!handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* raw = new (std::nothrow) vectored_handler{handler};
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::shared_ptr<vectored_handler> node(raw);
  auto& list = handlers();
  std::lock_guard<std::mutex> g(list.lock);
  if (first) {
    list.handlers.insert(list.handlers.begin(), node);
  } else {
    list.handlers.push_back(node);
  }
  return raw;
}

ULONG WINAPI RemoveVectoredExceptionHandler(PVOID handle) {
  auto& list = handlers();
  std::lock_guard<std::mutex> g(list.lock);
  auto it = std::find_if(list.handlers.begin(), list.handlers.end(),
                         [handle](const auto& h) { return h.get() == handle; });
  if (it == list.handlers.end()) return 0;
  (*it)->removed = true;  // a snapshot taken earlier no longer calls it
  list.handlers.erase(it);
  return 1;
}

void WINAPI RaiseException(DWORD code, DWORD flags, DWORD parameter_count, const ULONG_PTR* parameters) {
  EXCEPTION_RECORD record = make_record(code, flags, parameter_count, parameters);
  CONTEXT context{};
  RtlCaptureContext(&context);
  dispatch(record, context, nullptr, nullptr);
}

_se_translator_function _set_se_translator(_se_translator_function translator) {
  const _se_translator_function previous = t_translator;
  t_translator = translator;
  return previous;
}

namespace plx::platform {

namespace detail {

bool vectored_handlers_continue(EXCEPTION_POINTERS& pointers) { return a_handler_continues(pointers); }

}  // namespace detail

LONG raise_in_frame(DWORD code, DWORD flags, DWORD parameter_count, const ULONG_PTR* parameters,
                    exception_filter filter, void* context) {
  EXCEPTION_RECORD record = make_record(code, flags, parameter_count, parameters);
  CONTEXT captured{};
  RtlCaptureContext(&captured);
  return dispatch(record, captured, filter, context);
}

}  // namespace plx::platform
