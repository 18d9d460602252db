// The close's wait for the server routines in flight: it cancels the call a routine waits for, abortively, and
// a routine that has not yet started its call when the close cancels it never sends that call, instead of
// holding the close until the call ends by itself.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/objects/objects.h"
#include "platform/windows.h"
#include "routing/rpc/impl/calls/async_call.h"
#include "routing/rpc/impl/calls/context_calls.h"
#include "routing/rpc/impl/server/routines_in_flight.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/tasks_module.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;

HANDLE new_event() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// The routines run on task-library threads, which outlive each test.
class RoutinesInFlight : public plx::testing::suite_machine_test {
 protected:
  void SetUp() override {
    suite_machine_test::SetUp();
    for (HANDLE* event : {&release_, &held_, &reached_, &waiting_, &go_, &left_}) *event = new_event();
    // Names of this test's own: the runtime keeps an endpoint name once used on the machine.
    static int tests = 0;
    const std::wstring n = std::to_wstring(++tests);
    client_ = StartEndpoint(L"client a" + n, TrustAll());
    server_ = StartEndpoint(L"server b" + n, TrustAll());
    ASSERT_TRUE(client_ && server_);
    server_->AddAcceptedRequestOrDriftonMask("app.*");
    held_handler_ = RegisterRequestHandler(
        "app.held", [this](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters&) {
          SetEvent(held_);
          WaitForSingleObject(release_, INFINITE);
          return true;
        });
    reached_handler_ = RegisterRequestHandler(
        "app.reached", [this](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters&) {
          SetEvent(reached_);
          return true;
        });
    contexts_ = client_->GetOrCreateCallContext(server_->GetFullDescription());
    ASSERT_NE(contexts_, nullptr);
    ASSERT_NE(contexts_->V1(), nullptr);
    container_ = plx::tasklib::MakeTaskContainer();
  }

  void TearDown() override {
    // A test that stopped early leaves no routine waiting.
    SetEvent(release_);
    SetEvent(go_);
    if (container_) container_->cancel_and_wait(plx::threading::infinite);
    container_.reset();
    contexts_.reset();
    held_handler_.reset();
    reached_handler_.reset();
    client_.reset();
    server_.reset();
    impl::GetModule().ReleaseRegistrations();
    for (HANDLE event : {release_, held_, reached_, waiting_, go_, left_}) CloseHandle(event);
    suite_machine_test::TearDown();
  }

  // A routine's request of `path` over V1, bounded a day away: a lost cancel holds the test (the held
  // handler never lets go first) or shows as the call reaching the peer.
  std::int32_t call_in_routine(const char* path) {
    out_triple out, error;
    wire::SecureContextHandle v1 = contexts_->V1();
    return impl::CallSynchronousSafe("routine call", impl::TimeoutFromMilliseconds(24LL * 3600 * 1000),
                                     [&](PRPC_ASYNC_STATE s) {
                                       wire::CallSendRequestV1(s, v1,
                                                               {path, "", nullptr, 0, &out.type, &out.bytes, &out.count,
                                                                &error.type, &error.bytes, &error.count, nullptr, 0});
                                     });
  }

  plx::tasklib::task<void> run(const char* name, std::function<void()> body) {
    return plx::tasklib::submit(*container_, plx::tasklib::GetTasksModule()->get_global_processor(), name,
                                std::move(body));
  }

  HANDLE release_ = nullptr;
  HANDLE held_ = nullptr;
  HANDLE reached_ = nullptr;
  HANDLE waiting_ = nullptr;  // the late routine is in its scope, before its call
  HANDLE go_ = nullptr;       // lets it make the call
  HANDLE left_ = nullptr;     // the held routine's call was cancelled and it left its scope
  std::atomic<std::int32_t> held_status_{-1};
  std::atomic<std::int32_t> late_status_{-1};
  std::shared_ptr<impl::RpcEndpoint> client_;
  std::shared_ptr<impl::RpcEndpoint> server_;
  plx::event_routing::cookie_ptr held_handler_;
  plx::event_routing::cookie_ptr reached_handler_;
  std::shared_ptr<impl::SecureContextWrapper> contexts_;
  std::shared_ptr<plx::tasklib::task_container> container_;
};

TEST_F(RoutinesInFlight, AClosesCancelEndsARoutinesCallAndTheNextCallOfALateRoutineUnsent) {
  // A routine whose call the peer holds: the close's cancel ends it, and the routine leaves only once the
  // close's pass over all routines is done (that pass holds the list of routines), so its leaving tells the
  // test that the late routine has had its cancel too.
  auto held = run("held routine", [this] {
    {
      const impl::RoutineScope scope;
      held_status_ = call_in_routine("app.held");
    }
    SetEvent(left_);
  });
  auto late = run("late routine", [this] {
    const impl::RoutineScope scope;
    SetEvent(waiting_);
    WaitForSingleObject(go_, INFINITE);
    late_status_ = call_in_routine("app.reached");
  });
  ASSERT_EQ(WaitForSingleObject(waiting_, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(held_, INFINITE), WAIT_OBJECT_0);

  auto close = run("close", [] { impl::FinishRoutinesInFlight(); });
  ASSERT_EQ(WaitForSingleObject(left_, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(held_status_.load(), impl::k_status_timed_out) << "a bounded call's cancel";
  SetEvent(go_);
  ASSERT_TRUE(late.wait_for(plx::threading::infinite));
  EXPECT_EQ(late_status_.load(), impl::k_status_timed_out) << "the kept cancel ended the call";
  EXPECT_EQ(WaitForSingleObject(reached_, 0), WAIT_TIMEOUT) << "the call never reached the peer";

  // The peer's own routine, still held, is the last one the close waits for.
  EXPECT_FALSE(close.is_ready());
  SetEvent(release_);
  ASSERT_TRUE(close.wait_for(plx::threading::infinite));
  ASSERT_TRUE(held.wait_for(plx::threading::infinite));
}

// A cancel kept for a routine lives only as long as the routine: the thread's next routine calls as usual.
TEST_F(RoutinesInFlight, AKeptCancelEndsWithItsRoutine) {
  auto routine = run("routine", [this] {
    {
      const impl::RoutineScope scope;
      impl::RoutineCanceller()->Cancel();  // as the close does, with no call yet
      held_status_ = call_in_routine("app.reached");
    }
    const impl::RoutineScope next;
    late_status_ = call_in_routine("app.reached");
  });
  ASSERT_TRUE(routine.wait_for(plx::threading::infinite));
  EXPECT_EQ(held_status_.load(), impl::k_status_timed_out) << "kept for the routine's call";
  EXPECT_EQ(late_status_.load(), 0);
  EXPECT_EQ(WaitForSingleObject(reached_, 0), WAIT_OBJECT_0);
}

}  // namespace
