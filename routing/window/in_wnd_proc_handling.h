// Window-thread dispatch: per window, an object that subclasses the window once and runs tasks inside its
// procedure, woken by the module's private registered message, and that keeps handler registrations while
// the window lives. The private message carries the module's random value as wParam (a copy of this code in
// another module ignores it) and as lParam 0 (run the next queued task) or the task a SendTask is sending.
// WM_DESTROY puts the previous procedure back, forgets the window and releases the kept registrations and
// the queued tasks unrun.
//
// Threading: any thread may ask for the object, post, send and keep registrations; tasks run only on the
// window's thread, one at a time, posted ones in posting order. No lock is held while a task runs or while a
// message is posted or sent. A SendTask from another thread returns only once the window's thread retrieves
// sent messages (GetMessageW, PeekMessageW, MsgWaitForMultipleObjects with QS_SENDMESSAGE or QS_ALLINPUT): a
// window thread that waits any other way holds its senders.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "framework/mi/implementations.h"
#include "platform/windows.h"
#include "routing/interfaces.h"
#include "tasks/threading/critical_section.h"

namespace plx::event_routing::impl {

class InWndProcHandling final : public mi::Exportable<IInWndProcHandling>,
                                public std::enable_shared_from_this<InWndProcHandling> {
 public:
  InWndProcHandling(HWND window, WNDPROC previous, std::shared_ptr<tasklib::task_queue_ifc> queue, UINT message,
                    WPARAM tag);
  ~InWndProcHandling() override;

  unsigned InterfaceVersion() const override { return IInWndProcHandling::interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::event_routing::impl::InWndProcHandling";
  }

  cookie_ptr KeepRegistration(const cookie_ptr& registration) override;
  std::shared_ptr<tasklib::task_queue_ifc> GetTaskQueue() override { return queue_; }
  BOOL PostTask(const std::shared_ptr<tasklib::runnable>& task) override;
  LRESULT SendTask(const std::shared_ptr<tasklib::runnable>& task) override;

  WNDPROC previous_procedure() const { return previous_; }
  // On the window's thread, for the private message.
  void RunNextPosted();
  void RunSent(LPARAM task);
  // At WM_DESTROY: the kept registrations and the queued tasks go (released outside the locks).
  void ReleaseAll();

 private:
  void StoreHandlerCookie(const cookie_ptr& registration);

  const HWND window_;
  const WNDPROC previous_;
  const std::shared_ptr<tasklib::task_queue_ifc> queue_;
  const UINT message_;
  const WPARAM tag_;
  threading::critical_section cookies_lock_;
  std::vector<cookie_ptr> kept_;
  threading::critical_section tasks_lock_;
  std::deque<std::shared_ptr<tasklib::runnable>> tasks_;
  // The tasks SendTask calls are sending now: the only ones a private message's lParam may name.
  std::vector<std::shared_ptr<tasklib::runnable>> sending_;
};

// The process's map from window to its dispatch object (a lifetime singleton, longevity 200999).
class InWndProcHandlingManager {
 public:
  static constexpr unsigned longevity = 200999;
  static constexpr const wchar_t* message_name = L"InWndProcHandlingManager-F11114B9-D845-458F-828D-30B1800AA4EA";

  InWndProcHandlingManager();
  ~InWndProcHandlingManager();
  InWndProcHandlingManager(const InWndProcHandlingManager&) = delete;
  InWndProcHandlingManager& operator=(const InWndProcHandlingManager&) = delete;

  static InWndProcHandlingManager& Global();

  // The window's object, made on first use with a serial queue from `source`; plx::exceptions::error when the
  // private message cannot be registered or the window cannot be subclassed.
  std::shared_ptr<InWndProcHandling> GetHandling(HWND window, IEventRouting& source);

  UINT message() const { return message_; }
  WPARAM tag() const { return tag_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  std::shared_ptr<InWndProcHandling> find(HWND window);
  void restore(HWND window, const InWndProcHandling& handling);

  const UINT message_;
  const WPARAM tag_;
  threading::critical_section lock_;
  std::map<HWND, std::shared_ptr<InWndProcHandling>> windows_;
};

}  // namespace plx::event_routing::impl
