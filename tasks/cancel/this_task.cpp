#include "tasks/cancel/this_task.h"

#include <chrono>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "tasks/cancel/this_task_cancellation.h"
#include "tasks/threading/recycled_blocks.h"

namespace plx::tasklib {

namespace {

// A callback and its registration in one object (one allocation: a worker registers one per task): the
// cookie's release unregisters it from the object it was added to.
template <class Target>
class registered_action final : public mi::Exportable<keep_registered>, public cancellation_callback {
 public:
  registered_action(Target& target, std::function<void()> action) : target_(target), action_(std::move(action)) {}
  registered_action(const registered_action&) = delete;
  registered_action& operator=(const registered_action&) = delete;
  // An object never added (the addition failed) is not known to the target, which ignores its removal.
  ~registered_action() override { target_.remove_callback(this); }

  unsigned InterfaceVersion() const override { return keep_registered::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::registered_action"; }
  void on_cancel(cancellation_ifc&) override { action_(); }

 private:
  Target& target_;
  std::function<void()> action_;
};

template <class Target>
std::shared_ptr<keep_registered> register_action(Target& target, std::function<void()> action) {
  // Made and released by the same thread around each task body: recycled memory.
  auto registration = std::allocate_shared<registered_action<Target>>(
      threading::recycling_allocator<registered_action<Target>>{}, target, std::move(action));
  target.add_callback(registration.get());
  return registration;
}

// A manual-reset event closed with the object.
class scoped_event {
 public:
  scoped_event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!handle_) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEvent failed");
  }
  ~scoped_event() { CloseHandle(handle_); }
  scoped_event(const scoped_event&) = delete;
  scoped_event& operator=(const scoped_event&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

bool this_task::is_cancelled() { return current_registry().is_cancelled(); }

void this_task::throw_if_cancelled() {
  if (is_cancelled()) throw canceled_exception();
}

void this_task::sleep_for(threading::duration timeout) {
  if (current_registry().sleep(threading::timeout_to_milliseconds(timeout))) throw canceled_exception();
}

std::shared_ptr<keep_registered> this_task::register_cancellation_callback_without_cancelation_check(
    std::function<void()> action) {
  return register_action(current_registry(), std::move(action));
}

std::shared_ptr<keep_registered> register_cancellation_callback(cancellation_ifc& cancellation,
                                                                std::function<void()> action) {
  return register_action(cancellation, std::move(action));
}

DWORD this_task::wait_for_objects(const HANDLE* handles, DWORD count, threading::duration timeout) {
  if (count == 0 || count >= MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  this_task_cancellation_ifc& registry = current_registry();
  if (!registry.has_any()) return WaitForMultipleObjects(count, handles, FALSE, threading::timeout_to_milliseconds(timeout));

  scoped_event cancelled;
  const HANDLE cancelled_handle = cancelled.get();
  const auto cookie = register_cancellation_callback_without_cancelation_check([cancelled_handle] { SetEvent(cancelled_handle); });
  if (registry.is_cancelled()) throw canceled_exception();

  std::vector<HANDLE> all(handles, handles + count);
  all.push_back(cancelled_handle);
  const DWORD result = WaitForMultipleObjects(count + 1, all.data(), FALSE, threading::timeout_to_milliseconds(timeout));
  if (result == WAIT_OBJECT_0 + count) throw canceled_exception();
  return result;
}

bool this_task::wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                     threading::duration timeout, const std::function<bool()>& predicate) {
  const std::int64_t start = threading::unbiased_now();
  std::mutex& mutex = *lock.mutex();
  bool cancelled = false;  // written under `mutex`
  // Registering and releasing take the cancellation locks: never with the condition's mutex held, since a
  // canceller holds a cancellation lock while its callback takes that mutex.
  lock.unlock();
  std::shared_ptr<keep_registered> cookie = register_cancellation_callback_without_cancelation_check([&] {
    {
      const std::lock_guard<std::mutex> guard(mutex);
      cancelled = true;
    }
    condition.notify_all();
  });
  const bool cancelled_before = is_cancelled();
  lock.lock();
  const auto leave = [&] {
    lock.unlock();
    cookie.reset();
    lock.lock();
  };
  if (cancelled_before) cancelled = true;
  for (;;) {
    if (cancelled) {
      leave();
      throw canceled_exception();
    }
    if (predicate()) {
      leave();
      return true;
    }
    const threading::duration left = threading::remaining(timeout, start);
    if (left == 0) {
      leave();
      return false;
    }
    if (left == threading::infinite) {
      condition.wait(lock);
    } else {
      // The condition variable counts real time; the machine's clock may run faster.
      const std::int64_t machine_ms = std::max<std::int64_t>(1, left / 1000);
      condition.wait_for(lock, std::chrono::nanoseconds(platform::real_ns_for_machine_ms(machine_ms)));
    }
  }
}

}  // namespace plx::tasklib
