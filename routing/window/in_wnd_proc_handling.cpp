#include "routing/window/in_wnd_proc_handling.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <utility>

#include "base/lifetime/singleton.h"
#include "framework/exceptions/exceptions.h"

namespace plx::event_routing::impl {

namespace {

using guard = std::lock_guard<threading::critical_section>;
using manager_holder =
    lifetime::basic_singleton<InWndProcHandlingManager,
                              lifetime::const_longevity_traits<InWndProcHandlingManager::longevity>>;

WPARAM random_tag() {
  std::random_device device;
  return static_cast<WPARAM>(static_cast<std::uint32_t>(device()));
}

}  // namespace

InWndProcHandling::InWndProcHandling(HWND window, WNDPROC previous, std::shared_ptr<tasklib::task_queue_ifc> queue,
                                     UINT message, WPARAM tag)
    : window_(window), previous_(previous), queue_(std::move(queue)), message_(message), tag_(tag) {}

InWndProcHandling::~InWndProcHandling() = default;

cookie_ptr InWndProcHandling::KeepRegistration(const cookie_ptr& registration) {
  {
    const guard g(cookies_lock_);
    kept_.push_back(registration);
  }
  std::weak_ptr<tasklib::keep_registered> weak_registration = registration;
  std::weak_ptr<InWndProcHandling> weak_self = weak_from_this();
  return tasklib::make_reg_cookie([weak_registration, weak_self] {
    const std::shared_ptr<InWndProcHandling> self = weak_self.lock();
    const cookie_ptr kept = weak_registration.lock();
    if (self && kept) self->StoreHandlerCookie(kept);
  });
}

void InWndProcHandling::StoreHandlerCookie(const cookie_ptr& registration) {
  cookie_ptr released;  // the registration ends here, after the lock
  const guard g(cookies_lock_);
  const auto found = std::find(kept_.begin(), kept_.end(), registration);
  if (found == kept_.end()) return;
  released = std::move(*found);
  kept_.erase(found);
}

BOOL InWndProcHandling::PostTask(const std::shared_ptr<tasklib::runnable>& task) {
  {
    const guard g(tasks_lock_);
    tasks_.push_back(task);
  }
  return PostMessageW(window_, message_, tag_, 0);
}

LRESULT InWndProcHandling::SendTask(const std::shared_ptr<tasklib::runnable>& task) {
  {
    const guard g(tasks_lock_);
    sending_.push_back(task);
  }
  const LRESULT result = SendMessageW(window_, message_, tag_, reinterpret_cast<LPARAM>(task.get()));
  const guard g(tasks_lock_);
  const auto found = std::find(sending_.begin(), sending_.end(), task);
  if (found != sending_.end()) sending_.erase(found);
  return result;
}

void InWndProcHandling::RunNextPosted() {
  std::shared_ptr<tasklib::runnable> task;
  {
    const guard g(tasks_lock_);
    if (tasks_.empty()) return;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  if (task) task->run(true);
}

void InWndProcHandling::RunSent(LPARAM address) {
  std::shared_ptr<tasklib::runnable> task;
  {
    const guard g(tasks_lock_);
    const auto found = std::find_if(sending_.begin(), sending_.end(), [address](const auto& t) {
      return reinterpret_cast<LPARAM>(t.get()) == address;
    });
    if (found == sending_.end()) return;  // an address no SendTask of this object is sending
    task = *found;
  }
  task->run(true);
}

void InWndProcHandling::ReleaseAll() {
  std::vector<cookie_ptr> kept;
  std::deque<std::shared_ptr<tasklib::runnable>> tasks;
  {
    const guard g(cookies_lock_);
    kept.swap(kept_);
  }
  {
    const guard g(tasks_lock_);
    tasks.swap(tasks_);
  }
  // Last first, as a registration list releases its cookies.
  while (!kept.empty()) kept.pop_back();
}

InWndProcHandlingManager::InWndProcHandlingManager()
    : message_(RegisterWindowMessageW(message_name)), tag_(random_tag()) {}

InWndProcHandlingManager::~InWndProcHandlingManager() {
  // Windows that outlive the manager get their own procedures back.
  for (const auto& [window, handling] : windows_) {
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(handling->previous_procedure()));
    }
  }
}

InWndProcHandlingManager& InWndProcHandlingManager::Global() { return manager_holder::instance(); }

std::shared_ptr<InWndProcHandling> InWndProcHandlingManager::GetHandling(HWND window, IEventRouting& source) {
  if (!message_) {
    throw exceptions::error(static_cast<int>(GetLastError()),
                            "plx::event_routing::impl::InWndProcHandlingManager: the window message cannot be "
                            "registered");
  }
  const guard g(lock_);
  const auto found = windows_.find(window);
  if (found != windows_.end()) return found->second;
  std::shared_ptr<tasklib::task_queue_ifc> queue = source.CreateSerialTaskQueue();
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR previous = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  if (!previous && GetLastError() != ERROR_SUCCESS) {
    throw exceptions::error(static_cast<int>(GetLastError()),
                            "plx::event_routing::impl::InWndProcHandlingManager: the window cannot be subclassed");
  }
  auto handling = std::make_shared<InWndProcHandling>(window, reinterpret_cast<WNDPROC>(previous), std::move(queue),
                                                      message_, tag_);
  windows_.emplace(window, handling);
  return handling;
}

std::shared_ptr<InWndProcHandling> InWndProcHandlingManager::find(HWND window) {
  const guard g(lock_);
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second;
}

void InWndProcHandlingManager::restore(HWND window, const InWndProcHandling& handling) {
  const guard g(lock_);
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(handling.previous_procedure()));
  windows_.erase(window);
}

LRESULT CALLBACK InWndProcHandlingManager::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  InWndProcHandlingManager* manager = nullptr;
  try {
    manager = &Global();
  } catch (const std::exception&) {
  }
  // The reference keeps the object for the whole call, even past WM_DESTROY.
  const std::shared_ptr<InWndProcHandling> handling = manager ? manager->find(window) : nullptr;
  if (!handling) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_DESTROY) {
    manager->restore(window, *handling);
    handling->ReleaseAll();
  }
  if (message == manager->message_ && wparam == manager->tag_) {
    if (lparam) {
      handling->RunSent(lparam);
    } else {
      handling->RunNextPosted();
    }
    return 0;
  }
  return CallWindowProcW(handling->previous_procedure(), window, message, wparam, lparam);
}

}  // namespace plx::event_routing::impl
