#include "tasks/processor/tasks/task.h"

#include <cwchar>
#include <string_view>

#include "base/lifetime/exit_actions.h"
#include "framework/strings/conversions.h"
#include "platform/locales/code_pages.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/processes/threads/threads.h"
#include "tasks/cancel/this_task.h"
#include "tasks/cancel/this_task_cancellation.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/workers/task_processor.h"
#include "tasks/processor/tasks_module.h"

namespace plx::tasklib {

namespace detail {
HMODULE this_module_handle() noexcept { return lifetime::impl::this_module(); }
}  // namespace detail

basic_task::basic_task(std::string name, HMODULE module)
    : runnable(runnable_kind::task, std::move(name), GetTasksModule()->create_ended_state()), module_(module) {}

basic_task::~basic_task() = default;

void basic_task::set_processor(const std::shared_ptr<task_processor_ifc>& processor) {
  const std::lock_guard<std::mutex> guard(processor_lock_);
  const std::shared_ptr<task_processor_ifc> bound = processor_.lock();
  if (bound && bound != processor) throw task_is_already_submitted();
  processor_ = processor;
  has_processor_ = true;
}

std::shared_ptr<task_processor_ifc> basic_task::get_processor() {
  const std::lock_guard<std::mutex> guard(processor_lock_);
  return processor_.lock();
}

std::shared_ptr<task_processor_ifc> basic_task::take_processor() {
  const std::lock_guard<std::mutex> guard(processor_lock_);
  std::shared_ptr<task_processor_ifc> bound = processor_.lock();
  processor_.reset();
  return bound;
}

std::shared_ptr<task_container_low_level_ifc> basic_task::get_container() {
  const std::lock_guard<std::mutex> guard(processor_lock_);
  return container_.lock();
}

void basic_task::set_container(const std::shared_ptr<task_container_low_level_ifc>& container) {
  {
    const std::lock_guard<std::mutex> guard(processor_lock_);
    container_ = container;
  }
  if (container) container->add(this, shared_task());
}

bool basic_task::cancel() {
  if (cancellation_base::cancel()) return true;
  // The thread that runs the task gets normal priorities back, so that it can finish.
  if (const shared_handle runner = ended_state()->get_thread_handle()) {
    const int priority = GetThreadPriority(runner.get());
    if (priority != THREAD_PRIORITY_ERROR_RETURN && priority < THREAD_PRIORITY_NORMAL) {
      SetThreadPriority(runner.get(), THREAD_PRIORITY_NORMAL);
      ULONG page = 5, io = 2;
      NtSetInformationThread(runner.get(), ThreadPagePriority, &page, sizeof(page));
      NtSetInformationThread(runner.get(), ThreadIoPriority, &io, sizeof(io));
    }
  }
  finish_if_not_taken();
  return false;
}

void basic_task::finish_if_not_taken() {
  if (!try_take()) return;
  if (const std::shared_ptr<task_processor_ifc> processor = get_processor()) processor->remove(*this);
  run(true);
}

std::shared_ptr<keep_registered> basic_task::prepare() {
  auto* registry = query_interface<this_task_cancellation_ifc_2>(&current_registry());
  if (!registry) return nullptr;
  sleep_ifc* sleeper = registry->get_sleep_ifc();
  if (!sleeper) return nullptr;
  auto cookie = this_task::register_cancellation_callback_without_cancelation_check([sleeper] { sleeper->wake(); });
  if (is_cancelled()) sleeper->wake();
  return cookie;
}

namespace {

// Names the calling thread "previous - name" (just the name without a previous one). Built on the stack when
// it fits: a worker renames itself twice per task.
void describe_running_thread(const wchar_t* previous, const std::string& name) {
  constexpr std::size_t k_room = 256;
  const std::size_t prefix = previous ? std::wcslen(previous) : 0;
  const std::wstring_view separator = prefix ? L" - " : L"";
  // UTF-8 never takes fewer bytes than it has characters.
  if (prefix + separator.size() + name.size() < k_room && name.size() > 0) {
    wchar_t text[k_room];
    std::wmemcpy(text, previous ? previous : L"", prefix);
    std::wmemcpy(text + prefix, separator.data(), separator.size());
    const std::size_t start = prefix + separator.size();
    // Task names are mostly ASCII, which widens byte for byte without the conversion call.
    int written = 0;
    while (static_cast<std::size_t>(written) < name.size() && static_cast<unsigned char>(name[written]) < 0x80) {
      text[start + static_cast<std::size_t>(written)] = static_cast<wchar_t>(name[written]);
      ++written;
    }
    if (static_cast<std::size_t>(written) != name.size()) {
      written = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), text + start,
                                    static_cast<int>(k_room - 1 - start));
    }
    if (written > 0) {
      text[start + static_cast<std::size_t>(written)] = L'\0';
      SetThreadDescription(GetCurrentThread(), text);
      return;
    }
  }
  const std::wstring wide = strings::FromUtf8(name.data(), name.size());
  const std::wstring text = prefix ? std::wstring(previous) + L" - " + wide : wide;
  SetThreadDescription(GetCurrentThread(), text.c_str());
}

}  // namespace

void basic_task::local_free::operator()(wchar_t* text) const noexcept { LocalFree(text); }

void basic_task::on_before_run() {
  try {
    PWSTR description = nullptr;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &description)) && description) {
      previous_description_.reset(description);
    }
    describe_running_thread(previous_description_.get(), name());
  } catch (const std::exception&) {
  }
  current_registry().push(this);
  set_started();
}

void basic_task::on_after_run(const std::shared_ptr<runnable>&) {
  current_registry().pop();
  std::vector<std::shared_ptr<basic_task>> continuations;
  {
    const std::lock_guard<std::mutex> guard(continuations_lock_);
    finished_ = true;
    continuations.swap(continuations_);
  }
  // The binding is read only for a continuation to dispatch: most tasks have none.
  if (!continuations.empty()) {
    const std::shared_ptr<task_processor_ifc> processor = get_processor();
    for (const auto& continuation : continuations) dispatch(processor, continuation);
  }
  if (const auto container = get_container()) container->remove(*this);
  SetThreadDescription(GetCurrentThread(), previous_description_ ? previous_description_.get() : L"");
  previous_description_.reset();
}

void basic_task::add_continuation(std::shared_ptr<basic_task> continuation) {
  {
    const std::lock_guard<std::mutex> guard(continuations_lock_);
    if (!finished_) {
      continuations_.push_back(std::move(continuation));
      return;
    }
  }
  dispatch(get_processor(), continuation);
}

void basic_task::dispatch(const std::shared_ptr<task_processor_ifc>& processor,
                          const std::shared_ptr<basic_task>& continuation) {
  if (!processor) {
    continuation->cancel();
    return;
  }
  continuation->before_submit();
  processor->submit(continuation, false);
}

}  // namespace plx::tasklib
