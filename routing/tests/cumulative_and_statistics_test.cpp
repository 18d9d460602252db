#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "routing/client/client.h"
#include "routing/events/event_routing.h"
#include "platform/machine/time/time.h"
#include "tasks/processor/tasks_module.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using plx::event_routing::impl::EventRoutingImpl;
using plx::testing::machine_test;

std::uint32_t no_numbers() { return 0; }

// Holds each burst's scheduled task until the test releases it.
class held_tasks {
 public:
  held_tasks() {
    impl::testing::SetCumulativeScheduleHook([this](std::shared_ptr<plx::tasklib::basic_task> task) {
      const std::lock_guard<std::mutex> guard(lock_);
      tasks_.push_back(std::move(task));
    });
  }
  // Tasks still held run now: the module waits for every task of its routing before it goes.
  ~held_tasks() {
    impl::testing::SetCumulativeScheduleHook(nullptr);
    while (size() > 0) release();
  }
  std::size_t size() {
    const std::lock_guard<std::mutex> guard(lock_);
    return tasks_.size();
  }
  // Runs the oldest held task and waits until it has ended.
  void release() {
    std::shared_ptr<plx::tasklib::basic_task> task;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      task = tasks_.front();
      tasks_.erase(tasks_.begin());
    }
    plx::tasklib::GetTaskProcessor()->submit(task, false);
    task->ended_state()->wait(plx::threading::infinite);
  }

 private:
  std::mutex lock_;
  std::vector<std::shared_ptr<plx::tasklib::basic_task>> tasks_;
};

class Cumulative : public machine_test {
 protected:
  held_tasks held;
  std::vector<routing_parameters> seen;
  std::vector<std::string> data_seen;

  cookie_ptr listen(IEventRouting& routing, const std::string& path) {
    return routing.RegisterEventHandler(
        nullptr, path,
        [this](const std::string&, const const_data_ptr& data, const routing_parameters& parameters) {
          seen.push_back(parameters);
          std::wstring buffer;
          const std::wstring* text = DataToString(data, buffer);
          data_seen.push_back(text ? std::string(text->begin(), text->end()) : "");
          return false;
        },
        nullptr, "listener");
  }
};

TEST_F(Cumulative, ABurstGivesOneBroadcastWithTheLatestDataAndTheCount) {
  const auto routing = GetEventRouting();
  const auto cookie = listen(*routing, "burst");
  for (const char* text : {"one", "two", "three"}) {
    routing->BroadcastCumulativeEvent(1000, "burst", MakeStringData(text), {{"call", {0, text}}}, nullptr);
  }
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(seen.empty());
  held.release();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (routing_parameters{{"call", {0, "three"}}, {"cumulative_event_count", {3, ""}}}));
  EXPECT_EQ(data_seen[0], "three");

  routing->BroadcastCumulativeEvent(1000, "burst", nullptr, {{"cumulative_event_count", {99, "old"}}}, nullptr);
  routing->BroadcastCumulativeEvent(1000, "other", nullptr, {}, nullptr);
  ASSERT_EQ(held.size(), 2u);
  held.release();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (routing_parameters{{"cumulative_event_count", {1, ""}}}));
}

TEST_F(Cumulative, AReleasedRoutingStillDeliversItsPendingBurst) {
  auto routing = std::make_shared<EventRoutingImpl>(&no_numbers);
  int monitored = 0;
  const auto watching = routing->RegisterMonitorHandler(
      [&](const std::string& path, const const_data_ptr&, const routing_parameters& parameters,
          const monitor::event_handling_info_2&) {
        EXPECT_EQ(path, "burst");
        EXPECT_EQ(parameters.at("cumulative_event_count").numValue, 1);
        ++monitored;
      });
  routing->BroadcastCumulativeEvent(1000, "burst", nullptr, {}, nullptr);
  routing.reset();
  held.release();
  EXPECT_EQ(monitored, 1);
}

class Statistics : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::process_logger()->threshold = plx::log::level::debug;
  }

  static std::vector<std::string> statistics_entries() {
    std::vector<std::string> found;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.text.starts_with("Event routing statistic")) found.push_back(call.text);
    }
    return found;
  }
};

TEST_F(Statistics, EveryThousandthBroadcastWritesTheWindow) {
  const auto routing = std::make_shared<EventRoutingImpl>(&no_numbers);
  for (int i = 0; i < 999; ++i) routing->Broadcast("a;b", nullptr, {}, nullptr);
  EXPECT_TRUE(statistics_entries().empty());
  routing->Broadcast("c", nullptr, {}, nullptr);
  std::vector<std::string> entries = statistics_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("\tTotal event count: 1000\n\tPath count: 2\n\tTop 2 paths:\n\t\t   999  a;b\n\t\t     1  c"),
            std::string::npos)
      << entries[0];
  routing->Broadcast("d", nullptr, {}, nullptr);
  EXPECT_EQ(statistics_entries().size(), 1u);
}

TEST_F(Statistics, TheLastWindowIsWrittenWhenTheRoutingGoes) {
  auto routing = std::make_shared<EventRoutingImpl>(&no_numbers);
  const std::pair<const char*, int> counts[] = {{"p1", 9}, {"p2", 9}, {"p3", 8}, {"p4", 7},
                                                {"p5", 7}, {"p6", 7}, {"p7", 1}};
  for (const auto& [path, count] : counts) {
    for (int i = 0; i < count; ++i) routing->Broadcast(path, nullptr, {}, nullptr);
  }
  routing.reset();
  const std::vector<std::string> entries = statistics_entries();
  ASSERT_EQ(entries.size(), 1u);
  const std::regex expected(
      "Event routing statistic \\(in last [0-9.]+ minutes\\):\n\tTotal event count: 48\n\tPath count: 7\n"
      "\tTop 5 paths:\n\t\t     9  p[12]\n\t\t     9  p[12]\n\t\t     8  p3\n\t\t     7  p[456]\n\t\t     7  p[456]");
  EXPECT_TRUE(std::regex_match(entries[0], expected)) << entries[0];
}

TEST_F(Statistics, AnEmptyWindowIsWrittenToo) {
  std::make_shared<EventRoutingImpl>(&no_numbers).reset();
  const std::vector<std::string> entries = statistics_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].ends_with(":\n\tTotal event count: 0\n\tPath count: 0\n\tTop 0 paths:")) << entries[0];
}

// An hour of the machine passes in a tenth of a second.
class StatisticsOverAnHour : public plx::testing::scaled_machine_test {
 protected:
  double scale() const override { return 36000; }
};

TEST_F(StatisticsOverAnHour, ABroadcastAfterTheWindowsEndWritesTheWindowWithIt) {
  plx::log::testing::process_logger()->threshold = plx::log::level::debug;
  const auto routing = std::make_shared<EventRoutingImpl>(&no_numbers);
  routing->Broadcast("early", nullptr, {}, nullptr);
  Sleep(61 * 60 * 1000);
  routing->Broadcast("late", nullptr, {}, nullptr);
  std::vector<std::string> entries;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.text.starts_with("Event routing statistic")) entries.push_back(call.text);
  }
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("\tTotal event count: 2\n\tPath count: 2\n"), std::string::npos) << entries[0];
}

}  // namespace
