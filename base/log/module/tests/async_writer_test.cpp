#include <gtest/gtest.h>

#include <cstdio>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log/module/logger_impl.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace log = plx::log;

// A stream output whose writes wait until the test opens the gate, so that the writer thread can be held
// while other threads log.
class gated_sink {
 public:
  gated_sink() {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
      return static_cast<gated_sink*>(cookie)->write(data, size);
    };
    stream_ = fopencookie(this, "w", io);
    std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~gated_sink() { std::fclose(stream_); }
  std::FILE* stream() const { return stream_; }

  void wait_until_held() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return held_; });
  }
  void open() {
    const std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // The message of every line written, in order.
  std::vector<std::string> lines() {
    const std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text_.size();) {
      const std::size_t end = text_.find('\n', at);
      out.push_back(text_.substr(at + log::detail::continuation_indent, end - at - log::detail::continuation_indent));
      at = end + 1;
    }
    return out;
  }

 private:
  ssize_t write(const char* data, std::size_t size) {
    std::unique_lock<std::mutex> guard(lock_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return open_; });
    text_.append(data, size);
    return static_cast<ssize_t>(size);
  }

  std::FILE* stream_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
  std::string text_;
};

const log::LogSite site("tasks", "0BADF00D", 9);

class AsyncWriter : public plx::testing::machine_test {
 protected:
  // Holds the writer on its first entry, then logs `per_thread` entries from each of 8 threads at once.
  std::vector<std::string> flood(int per_thread) {
    gated_sink sink;
    {
      auto logger = std::make_shared<log::Logger>();
      logger->SetDebuggerLevel(9);
      logger->SetStream(sink.stream(), 0);
      logger->StartAsyncWriting();
      logger->Log(2, site, "first");
      sink.wait_until_held();
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
          for (int i = 0; i < per_thread; ++i) logger->Log(2, site, std::to_string(t) + ":" + std::to_string(i));
        });
      }
      for (auto& thread : threads) thread.join();
      sink.open();
    }  // the logger's end waits for its writer, which writes everything still queued
    return sink.lines();
  }

  // The numbers each thread's kept entries carry, in the order written.
  static std::map<int, std::vector<int>> by_thread(const std::vector<std::string>& lines) {
    std::map<int, std::vector<int>> kept;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::size_t colon = lines[i].find(':');
      kept[std::stoi(lines[i].substr(0, colon))].push_back(std::stoi(lines[i].substr(colon + 1)));
    }
    return kept;
  }
};

TEST_F(AsyncWriter, EightThreadsWithinTheBoundLoseNothing) {
  const std::vector<std::string> lines = flood(128);  // 1024 waiting entries: exactly the bound
  ASSERT_EQ(lines.size(), 1u + 8 * 128);
  EXPECT_EQ(lines.front(), "first");
  const std::map<int, std::vector<int>> kept = by_thread(lines);
  ASSERT_EQ(kept.size(), 8u);
  for (const auto& [thread, numbers] : kept) {
    ASSERT_EQ(numbers.size(), 128u) << thread;
    for (int i = 0; i < 128; ++i) ASSERT_EQ(numbers[i], i) << thread;
  }
}

TEST_F(AsyncWriter, AFullQueueDropsItsOldestEntries) {
  const std::vector<std::string> lines = flood(400);  // 3200 for 1024 places
  ASSERT_EQ(lines.size(), 1u + 1024);
  EXPECT_EQ(lines.front(), "first");
  // What is kept of a thread is the end of what it logged, in order: only older entries were dropped (a
  // thread that finished early may have lost everything).
  std::size_t total = 0;
  for (const auto& [thread, numbers] : by_thread(lines)) {
    EXPECT_EQ(numbers.back(), 399) << thread;
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << thread;
    total += numbers.size();
  }
  EXPECT_EQ(total, 1024u);
}

}  // namespace
