#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <algorithm>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using plx::testing::machine_test;

const routing_parameters k_wait = {{"synchronous", {0xFFFFFFFF, ""}}};

// What handlers saw, from any thread.
class journal {
 public:
  void add(std::string entry) {
    const std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> entries_;
};

class Events : public machine_test {
 protected:
  std::shared_ptr<IEventRouting> routing;

  void SetUp() override {
    machine_test::SetUp();
    routing = GetEventRouting();
  }
  journal seen;

  cookie_ptr sync_handler(const std::string& registration, const std::string& name, bool result = true) {
    return routing->RegisterEventHandler(
        nullptr, registration,
        [this, name, result](const std::string& path, const const_data_ptr&, const routing_parameters&) {
          seen.add(name + ":" + path);
          return result;
        },
        [this, name](const std::string& path, const const_data_ptr&, const routing_parameters&) {
          seen.add("async " + name + ":" + path);
        },
        name);
  }

  std::size_t error_entries() {
    std::size_t count = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) count += call.level == plx::log::level::error;
    return count;
  }
};

TEST_F(Events, SynchronousPartsRunExactFirstThenDeeperSubtreesThenStar) {
  const auto star = sync_handler("*", "star");
  const auto a = sync_handler("a.*", "a");
  const auto ab = sync_handler("a.b.*", "ab");
  const auto exact = sync_handler("a.b.c", "exact");
  routing->Broadcast("a.b.c", nullptr, {{"synchronous", {0, ""}}}, nullptr);
  routing->WaitForAsyncHandlers();
  std::vector<std::string> order;
  for (const std::string& entry : seen.entries()) {
    if (!entry.starts_with("async")) order.push_back(entry);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"exact:a.b.c", "ab:a.b.c", "a:a.b.c", "star:a.b.c"}));
  EXPECT_EQ(seen.entries().size(), 8u);
}

TEST_F(Events, APathListReachesEachHandlerOnceWithTheMatchedPaths) {
  const auto star = sync_handler("*", "star");
  const auto x = sync_handler("x", "x");
  routing->Broadcast("x;y;;x", nullptr, k_wait, nullptr);
  std::vector<std::string> entries = seen.entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"async star:x;y;x", "async x:x;x", "star:x;y;x", "x:x;x"}));
}

TEST_F(Events, ASynchronousPartThatDeclinesOrThrowsCancelsOnlyItsOwnAsynchronousPart) {
  const auto declines = sync_handler("e", "declines", false);
  const auto throws = routing->RegisterEventHandler(
      nullptr, "e", [](auto&&...) -> bool { throw std::runtime_error("sync failure"); },
      [this](auto&&...) { seen.add("async throws"); }, "throws");
  const auto fine = sync_handler("e", "fine");
  const std::size_t errors_before = error_entries();
  EXPECT_NO_THROW(routing->Broadcast("e", nullptr, k_wait, nullptr));
  EXPECT_EQ(seen.entries(), (std::vector<std::string>{"declines:e", "fine:e", "async fine:e"}));
  EXPECT_EQ(error_entries(), errors_before + 1);
}

TEST_F(Events, SynchronousDispatchWaitsForItsAsynchronousPartsAndZeroDoesNot) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ended{false};
  const auto slow = routing->RegisterEventHandler(
      routing->CreateSerialTaskQueue(), "slow", nullptr,
      [&](auto&&...) {
        WaitForSingleObject(release, INFINITE);
        ended = true;
      },
      "slow");
  routing->Broadcast("slow", nullptr, {{"synchronous", {0, ""}}}, nullptr);
  EXPECT_FALSE(ended.load());  // the handler cannot end before the event is set
  SetEvent(release);
  routing->Broadcast("slow", nullptr, k_wait, nullptr);
  EXPECT_TRUE(ended.load());
  CloseHandle(release);
  routing->WaitForAsyncHandlers();
}

TEST_F(Events, MonitorsAddMessageNumbersThatHandlersSee) {
  std::vector<routing_parameters> handler_saw;
  const auto handler = routing->RegisterEventHandler(
      nullptr, "m",
      [&](const std::string&, const const_data_ptr&, const routing_parameters& parameters) {
        handler_saw.push_back(parameters);
        return false;
      },
      nullptr, "m");
  routing->Broadcast("m", nullptr, {{"k", {1, ""}}}, nullptr);
  std::vector<monitor::event_handling_info_2> records;
  std::vector<routing_parameters> monitor_saw;
  {
    const auto watching = routing->RegisterMonitorHandler(
        [&](const std::string&, const const_data_ptr&, const routing_parameters& parameters,
            const monitor::event_handling_info_2& info) {
          records.push_back(info);
          monitor_saw.push_back(parameters);
        });
    routing->Broadcast("m", nullptr, {{"k", {1, ""}}}, nullptr);
    routing->Broadcast("m", nullptr, {{"monitoring_message_id", {77, ""}}}, nullptr);
  }
  routing->Broadcast("m", nullptr, {}, nullptr);
  ASSERT_EQ(handler_saw.size(), 4u);
  EXPECT_EQ(handler_saw[0], (routing_parameters{{"k", {1, ""}}}));
  EXPECT_EQ(handler_saw[1].at("monitoring_message_id").numValue, 1);
  EXPECT_EQ(handler_saw[1].at("monitoring_message_pid").numValue, static_cast<std::int64_t>(GetCurrentProcessId()));
  EXPECT_EQ(handler_saw[2], (routing_parameters{{"monitoring_message_id", {77, ""}}}));
  EXPECT_TRUE(handler_saw[3].empty());
  // Per broadcast: one record of the synchronous part, then the dispatch record.
  ASSERT_EQ(records.size(), 4u);
  ASSERT_TRUE(records[0].handlerInfo);
  EXPECT_EQ(records[0].handlerInfo->description, "Sync: m");
  EXPECT_EQ(records[0].handlerInfo->pathLevel, 1);
  EXPECT_FALSE(records[1].handlerInfo);
  ASSERT_EQ(records[1].handlers.size(), 1u);
  EXPECT_EQ(records[1].handlers[0].description, "m");
  EXPECT_EQ(monitor_saw[1], handler_saw[1]);
}

TEST_F(Events, PartsPostedToOneSerialQueueRunOneAtATimeInPostingOrder) {
  const auto queue = routing->CreateSerialTaskQueue();
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  const auto part = [&](const std::string& path, const const_data_ptr&, const routing_parameters&) {
    if (running.fetch_add(1) != 0) overlapped = true;
    seen.add(path);
    running.fetch_sub(1);
  };
  const auto first = routing->RegisterEventHandler(queue, "q.*", nullptr, part, "first");
  const auto second = routing->RegisterEventHandler(queue, "q.*", nullptr, part, "second");
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    routing->Broadcast("q." + std::to_string(i), nullptr, {}, nullptr);
    expected.push_back("q." + std::to_string(i));
    expected.push_back("q." + std::to_string(i));
  }
  routing->WaitForAsyncHandlers();
  EXPECT_EQ(seen.entries(), expected);
  EXPECT_FALSE(overlapped.load());
}

TEST_F(Events, ACookieDestroyedInsideItsOwnHandlerReturnsAtOnce) {
  cookie_ptr self;
  std::atomic<int> calls{0};
  self = routing->RegisterEventHandler(
      nullptr, "once", nullptr,
      [&](auto&&...) {
        ++calls;
        self.reset();
      },
      "once");
  routing->Broadcast("once", nullptr, k_wait, nullptr);
  routing->Broadcast("once", nullptr, k_wait, nullptr);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(Events, ACookieDestroyedElsewhereWaitsForTheRunningCallAndStopsLaterOnes) {
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> calls{0};
  std::atomic<bool> running{false};
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyed_while_running{false};
  cookie_ptr cookie = routing->RegisterEventHandler(
      nullptr, "slow", nullptr,
      [&](auto&&...) {
        running = true;
        ++calls;
        SetEvent(entered);
        WaitForSingleObject(release, INFINITE);
        if (destroyed) destroyed_while_running = true;
        running = false;
      },
      "slow");
  routing->Broadcast("slow", nullptr, {}, nullptr);
  WaitForSingleObject(entered, INFINITE);
  std::thread destroyer([&] {
    cookie.reset();
    destroyed = true;
  });
  SetEvent(release);
  destroyer.join();
  EXPECT_FALSE(destroyed_while_running.load());
  EXPECT_FALSE(running.load());  // the destructor returned only after the call had ended
  routing->Broadcast("slow", nullptr, k_wait, nullptr);
  EXPECT_EQ(calls.load(), 1);
  CloseHandle(entered);
  CloseHandle(release);
}

TEST_F(Events, ABroadcastWithoutHandlersReturnsAndWaitReturnsAtOnce) {
  EXPECT_NO_THROW(routing->Broadcast("nobody", nullptr, k_wait, nullptr));
  routing->WaitForAsyncHandlers();
}

}  // namespace
