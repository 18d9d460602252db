// Calls to an endpoint of this process whose request handler holds the call until the test lets it go:
// asynchronous ones, whose time-outs give 1460 and cancel the call, an infinite one waits for the answer, and
// a call the runtime refuses to start ends at once with its code and no wait; and a task's call over a
// synchronous context, which the task's cancel ends at once whether it comes just before the call starts or
// while the peer holds it.
#include <gtest/gtest.h>

#include "platform/objects/objects.h"
#include "platform/windows.h"
#include "routing/rpc/impl/calls/async_call.h"
#include "routing/rpc/impl/calls/context_calls.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "routing/rpc/wire/string_binding.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tasks/wait_task.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;

struct outputs {
  out_triple out;
  out_triple error;
  wire::request_arguments request(const char* path) {
    return {path, "", nullptr, 0, &out.type, &out.bytes, &out.count, &error.type, &error.bytes, &error.count,
            nullptr, 0};
  }
};

class AsyncCalls : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    entered_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    client_ = StartEndpoint(L"client a", TrustAll());
    server_ = StartEndpoint(L"server b", TrustAll());
    ASSERT_TRUE(client_ && server_);
    server_->AddAcceptedRequestOrDriftonMask("app.*");
    handler_ = RegisterRequestHandler(
        "app.held", [this](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters&) {
          SetEvent(entered_);
          WaitForSingleObject(release_, INFINITE);
          return true;
        });
    contexts_ = client_->GetOrCreateCallContext(server_->GetFullDescription());
    ASSERT_NE(contexts_, nullptr);
    ASSERT_NE(contexts_->V5(), nullptr);
    container_ = plx::tasklib::MakeTaskContainer();
  }

  void TearDown() override {
    SetEvent(release_);
    container_.reset();
    contexts_.reset();
    handler_.reset();
    client_.reset();
    server_.reset();
    impl::GetModule().ReleaseRegistrations();
    CloseHandle(release_);
    CloseHandle(entered_);
    machine_test::TearDown();
  }

  impl::async_call_result start_held(impl::RpcAsyncStateWithEvent& state, outputs& out, std::int64_t timeout_ms) {
    return impl::StartCallSendRequest("CallSendRequest app.held", state, container_, contexts_->V5(),
                                      out.request("app.held"), impl::TimeoutFromMilliseconds(timeout_ms));
  }

  HANDLE release_ = nullptr;
  HANDLE entered_ = nullptr;
  std::shared_ptr<impl::RpcEndpoint> client_;
  std::shared_ptr<impl::RpcEndpoint> server_;
  plx::event_routing::cookie_ptr handler_;
  std::shared_ptr<impl::SecureContextWrapper> contexts_;
  std::shared_ptr<plx::tasklib::task_container> container_;
};

TEST(AsyncTimeouts, MillisecondsBecomeTheTaskLibrarysDurations) {
  EXPECT_EQ(impl::TimeoutFromMilliseconds(-1), plx::threading::infinite);
  EXPECT_EQ(impl::TimeoutFromMilliseconds(0), 0);
  EXPECT_EQ(impl::TimeoutFromMilliseconds(1500), 1500000);
}

TEST_F(AsyncCalls, ATimedOutCallYields1460AndIsCancelled) {
  for (std::int64_t timeout : {0, 1}) {
    impl::RpcAsyncStateWithEvent state;
    outputs out;
    ResetEvent(entered_);
    auto [status, task] = start_held(state, out, timeout);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(task.get(), impl::k_call_timed_out) << timeout;
    EXPECT_EQ(WaitForSingleObject(state.event(), 0), WAIT_OBJECT_0) << "the cancel completed the call";
  }
  // The held calls end once released; a new call is answered.
  SetEvent(release_);
  impl::RpcAsyncStateWithEvent state;
  outputs out;
  auto [status, task] = start_held(state, out, -1);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(task.get(), 0u);
}

TEST_F(AsyncCalls, AnInfiniteTimeOutWaitsForTheAnswer) {
  impl::RpcAsyncStateWithEvent state;
  outputs out;
  auto [status, task] = start_held(state, out, -1);
  ASSERT_EQ(status, 0u);
  ASSERT_EQ(WaitForSingleObject(entered_, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(task.is_ready()) << "the handler still holds the call";
  SetEvent(release_);
  EXPECT_EQ(task.get(), 0u) << "handled";
  EXPECT_STREQ(out.out.type, "") << "the outputs were written at completion";
}

TEST_F(AsyncCalls, ACallTheRuntimeRefusesEndsAtOnceWithItsCodeAndNoWait) {
  handle_t nobody = nullptr;
  std::wstring text = ComposeStringBinding(L"nobody here", GUID{});
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &nobody), RPC_S_OK);
  const std::size_t waits = plx::tasklib::detail::ValidRegCallbackHandles::count();
  impl::RpcAsyncStateWithEvent state;
  auto [status, task] = impl::StartSendAdHocEvent("SendAdHocEvent", state, container_, nobody,
                                                  {"app.x", "", nullptr, 0, nullptr, 0},
                                                  impl::TimeoutFromMilliseconds(-1));
  EXPECT_EQ(status, static_cast<unsigned long>(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_TRUE(task.is_ready());
  EXPECT_EQ(task.get(), status);
  EXPECT_EQ(plx::tasklib::detail::ValidRegCallbackHandles::count(), waits);
  RpcBindingFree(&nobody);
}

TEST_F(AsyncCalls, ACompletedAdHocCallYieldsZero) {
  handle_t binding = nullptr;
  std::wstring text = server_->GetId();
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  impl::RpcAsyncStateWithEvent state;
  auto [status, task] = impl::StartSendAdHocEvent("SendAdHocEvent", state, container_, binding,
                                                  {"app.x", "", nullptr, 0, nullptr, 0},
                                                  impl::TimeoutFromMilliseconds(-1));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(task.get(), 0u);
  RpcBindingFree(&binding);
}

// The held request as a task's call over V1; `before_call` runs after the task's own cancel check, just
// before the call starts. Bounded a day away: a lost cancel holds the test, as the handler never lets go.
constexpr std::int64_t k_a_day_ms = 24LL * 3600 * 1000;

struct synchronous_held {
  std::atomic<std::int32_t> status{-1};
  plx::tasklib::task<void> task;
};

void start_synchronous_held(synchronous_held& held, plx::tasklib::task_container& container, outputs& out,
                            std::function<void()> before_call, wire::SecureContextHandle v1) {
  held.task = plx::tasklib::submit(
      container, plx::tasklib::GetTasksModule()->get_global_processor(), "held V1 call",
      [&held, &out, v1, before_call = std::move(before_call)] {
        held.status = impl::CallSynchronousCancellable("held", impl::TimeoutFromMilliseconds(k_a_day_ms),
                                                       [&](PRPC_ASYNC_STATE s) {
                                                         before_call();
                                                         wire::CallSendRequestV1(s, v1, out.request("app.held"));
                                                       });
      });
}

// The cancel cannot keep a started call from being sent (local RPC cancels a call only once it is made): the
// call ends at once, while the peer still holds it.
TEST_F(AsyncCalls, ATasksCancelJustBeforeItsCallStartsEndsThatCallAtOnce) {
  ASSERT_NE(contexts_->V1(), nullptr);
  HANDLE checked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE cancelled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  synchronous_held held;
  outputs out;
  start_synchronous_held(
      held, *container_, out,
      [&] {
        SetEvent(checked);
        WaitForSingleObject(cancelled, INFINITE);
      },
      contexts_->V1());
  ASSERT_EQ(WaitForSingleObject(checked, INFINITE), WAIT_OBJECT_0);
  held.task.cancel();
  SetEvent(cancelled);
  ASSERT_TRUE(held.task.wait_for(plx::threading::infinite));
  EXPECT_EQ(held.status.load(), impl::k_status_timed_out) << "a bounded call's cancel";
  CloseHandle(checked);
  CloseHandle(cancelled);
}

TEST_F(AsyncCalls, ATasksCancelWhileThePeerHoldsItsSynchronousCallEndsItAndTheNextCallIsAnswered) {
  synchronous_held held;
  outputs out;
  start_synchronous_held(held, *container_, out, [] {}, contexts_->V1());
  ASSERT_EQ(WaitForSingleObject(entered_, INFINITE), WAIT_OBJECT_0);
  held.task.cancel();
  ASSERT_TRUE(held.task.wait_for(plx::threading::infinite));
  EXPECT_EQ(held.status.load(), impl::k_status_timed_out);
  SetEvent(release_);
  synchronous_held next;
  outputs next_out;
  start_synchronous_held(next, *container_, next_out, [] {}, contexts_->V1());
  ASSERT_TRUE(next.task.wait_for(plx::threading::infinite));
  EXPECT_EQ(next.status.load(), 0) << "handled: no cancel was left over";
}

}  // namespace
