// The asynchronous call processor: runs one waiting RPC operation (a subscription or a discovery) on a
// thread of its own, issues its procedure again as the policy says, hands results to the operation and
// stops when its owner releases it.
//
// The operation's `Implementation` offers:
//   void issue(PRPC_ASYNC_STATE state)  starts the asynchronous procedure (raises when it cannot start);
//   void deliver()                      takes the result of a call completed with status 0;
//   void fail()                         reports the end by failure (once).
// Policies: ContinuousAsyncProcessing issues again after every result (1725 at once, other failures up to
// three more times, 1000 ms apart); DiscreteAsyncProcessingNoTimeout makes one call (1725 again at once)
// and reports its end by deliver or fail.
//
// Threading: deliver and fail run on the worker, one at a time; they must not release the processor nor
// let an exception escape. The owner releases the processor from any other thread; the release signals
// the stop event and joins the worker. The worker holds its own references to the implementation and the
// events for as long as it runs.
#pragma once

#include <memory>
#include <utility>

#include "platform/windows.h"
#include "services/platform_clients/pxp_exceptions.h"
#include "services/platform_clients/rpc_binding.h"
#include "tasks/runnable/thread.h"
#include "tasks/threading/durations.h"

namespace pxp::rpc::client {

struct ContinuousAsyncProcessing {
  static constexpr bool continuous = true;
};
struct DiscreteAsyncProcessingNoTimeout {
  static constexpr bool continuous = false;
};

inline constexpr long k_status_no_call_active = 1725;
inline constexpr int k_max_retries = 3;
inline constexpr DWORD k_retry_pause_ms = 1000;

template <class Implementation, class Policy>
class AsyncCallProcessor final : public pxp::IDisposable {
 public:
  explicit AsyncCallProcessor(std::shared_ptr<Implementation> implementation)
      : implementation_(std::move(implementation)),
        stop_(std::make_shared<event_owner::element_type>(CreateEventW(nullptr, TRUE, FALSE, nullptr))),
        completion_(std::make_shared<event_owner::element_type>(CreateEventW(nullptr, FALSE, FALSE, nullptr))) {
    if (!stop_->get() || !completion_->get()) {
      RpcCallFailed failure;
      failure << " failed to create notification event in SubscriptionHandler";
      throw failure;
    }
    worker_ = plx::tasklib::thread::create(
        "rpc async call", [implementation = implementation_, stop = stop_, completion = completion_]() mutable {
          // Let go of everything when the run ends, not when the thread object goes.
          const auto held = std::move(implementation);
          const auto stop_event = std::move(stop);
          const auto completion_event = std::move(completion);
          run(*held, stop_event->get(), completion_event->get());
        });
    worker_->start();  // thread_start_failed when no thread can be started
  }

  ~AsyncCallProcessor() override {
    SetEvent(stop_->get());
    worker_->wait(plx::threading::infinite);
  }

 private:
  static void run(Implementation& implementation, HANDLE stop, HANDLE completion) {
    RPC_ASYNC_STATE state;
    RpcAsyncInitializeHandle(&state, sizeof(state));
    state.NotificationType = RpcNotificationTypeEvent;
    state.u.hEvent = completion;
    int retries = 0;
    for (;;) {
      long status = callRpcGuarded([&] { implementation.issue(&state); });
      if (status == 0) {
        const HANDLE both[2] = {stop, completion};
        const DWORD woken = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
          const RPC_STATUS cancelled = RpcAsyncCancelCall(&state, TRUE);
          WaitForSingleObject(completion, INFINITE);
          long ignored = 0;
          RpcAsyncCompleteCall(&state, &ignored);  // releases the cancelled call
          if (cancelled != RPC_S_OK) implementation.fail();
          return;
        }
        if (woken != WAIT_OBJECT_0 + 1) {
          if (GetLastError() != 0) implementation.fail();
          return;
        }
        long result = 0;
        if (RpcAsyncCompleteCall(&state, &result) != RPC_S_OK) {
          implementation.fail();
          return;
        }
        status = result;
      }
      if (status == k_status_no_call_active) continue;
      if (status == 0) {
        implementation.deliver();
        if (!Policy::continuous) return;
        retries = 0;
        continue;
      }
      if (!Policy::continuous || retries >= k_max_retries) {
        implementation.fail();
        return;
      }
      Sleep(k_retry_pause_ms);
      ++retries;
    }
  }

  std::shared_ptr<plx::tasklib::thread> worker_;
  std::shared_ptr<Implementation> implementation_;
  event_owner stop_;
  event_owner completion_;
};

}  // namespace pxp::rpc::client
