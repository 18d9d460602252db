#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "routing/client/client.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using plx::testing::machine_test;

class Stress : public machine_test {};

// Senders and registrars on the same paths at once: no handler is reached once its cookie's destructor has
// returned, nothing deadlocks, and every asynchronous part that started has ended when the wait returns.
TEST_F(Stress, SendingWhileRegisteringAndUnregistering) {
  constexpr int senders = 8;
  constexpr int registrars = 8;
  constexpr int rounds = 150;
  struct registration_state {
    std::atomic<bool> unregistered{false};
  };
  std::atomic<int> late_calls{0};
  std::atomic<int> running_async{0};
  std::atomic<int> async_calls{0};
  std::atomic<int> senders_left{senders};
  std::barrier start(senders + registrars);
  const auto routing = GetEventRouting();

  std::vector<std::jthread> threads;
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([&, s] {
      start.arrive_and_wait();
      for (int i = 0; i < rounds; ++i) {
        routing->Broadcast(s % 2 ? "s.a" : "s.a;s.b", nullptr, {}, nullptr);
        data_ptr output;
        data_ptr error;
        GetRequestRouting()->SendRequest("s.a", nullptr, output, error, {{"supress_not_processed_exception", {}}});
        GetDriftonRouting()->SendDrifton("s.b", nullptr, output, error, {});
      }
      --senders_left;
    });
  }
  for (int r = 0; r < registrars; ++r) {
    threads.emplace_back([&, r] {
      start.arrive_and_wait();
      while (senders_left.load() > 0) {
        auto state = std::make_shared<registration_state>();
        const auto check = [state, &late_calls] {
          if (state->unregistered.load()) ++late_calls;
        };
        auto event = routing->RegisterEventHandler(
            nullptr, r % 2 ? "s.*" : "s.a",
            [](auto&&...) { return true; },  // a running synchronous part is not waited for
            [check, &running_async, &async_calls](auto&&...) {
              ++running_async;
              ++async_calls;
              check();
              --running_async;
            },
            "stress");
        auto request = GetRequestRouting()->RegisterRequestHandler(
            "s.*", 0,
            [check](auto&&...) {
              check();
              return false;
            },
            "stress");
        auto drifton = GetDriftonRouting()->RegisterDriftonHandler("s.b", [check](auto&&...) { check(); }, "stress");
        event.reset();
        request.reset();
        drifton.reset();
        state->unregistered = true;
      }
    });
  }
  threads.clear();
  routing->WaitForAsyncHandlers();
  EXPECT_EQ(late_calls.load(), 0);
  EXPECT_EQ(running_async.load(), 0);
  EXPECT_TRUE(GetEventRouting()->GetHandlerList().empty());
}

}  // namespace
