// Tasks per second through one task processor against a plain thread pool of the same size (a mutex, a
// condition variable and a queue) and against std::async. Each iteration submits a batch of small tasks
// and waits until all have run; every side counts completions the same way.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/interleaved.h"
#include "tasks/processor/tasks_module.h"

namespace {

constexpr int batch = 1000;
constexpr unsigned pool_size = 4;

void attach() { plx::bench::attach_machine(); }

// Completion count of one batch.
class batch_done {
 public:
  void arrive() {
    if (++count_ == batch) {
      const std::lock_guard<std::mutex> guard(lock_);
      all_ = true;
      done_.notify_one();
    }
  }
  void wait() {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [&] { return all_; });
    all_ = false;
    count_ = 0;
  }

 private:
  std::atomic<int> count_{0};
  std::mutex lock_;
  std::condition_variable done_;
  bool all_ = false;
};

void small_work(batch_done& done) {
  benchmark::DoNotOptimize(&done);
  done.arrive();
}

class pool_policy final : public plx::tasklib::detail::basic_thread_policy {
 public:
  const char* ImplementationTypeName() const noexcept override { return "pool_policy"; }
  unsigned max_threads() const override { return pool_size; }
  unsigned min_idle_threads() const override { return pool_size; }
  int running_priority() const override { return 0; }
  plx::threading::duration max_task_wait() const override { return plx::threading::infinite; }
};

void BM_Tasks_ours(benchmark::State& state) {
  attach();
  const auto processor = plx::tasklib::GetTasksModule()->create_processor(std::make_shared<pool_policy>(), "bench");
  batch_done done;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      processor->submit(plx::tasklib::make_task("bench task", [&done] { small_work(done); }), false);
    }
    done.wait();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

// The plain pool: fixed workers over one locked queue.
class plain_pool {
 public:
  plain_pool() {
    for (unsigned i = 0; i < pool_size; ++i) workers_.emplace_back([this] { work(); });
  }
  ~plain_pool() {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }
  void submit(std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      queue_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

void BM_Tasks_pool(benchmark::State& state) {
  plain_pool pool;
  batch_done done;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) pool.submit([&done] { small_work(done); });
    done.wait();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

void BM_Tasks_async(benchmark::State& state) {
  batch_done done;
  std::vector<std::future<void>> futures;
  futures.reserve(batch);
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) futures.push_back(std::async(std::launch::async, [&done] { small_work(done); }));
    done.wait();
    futures.clear();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

// The load of a busy machine comes and goes within a run: the two sides alternate in time.
const bool k_interleaved = plx::bench::interleave_repetitions(9);

BENCHMARK(BM_Tasks_ours)->Name("tasks_vs_plain_pool/ours")->UseRealTime();
BENCHMARK(BM_Tasks_pool)->Name("tasks_vs_plain_pool/reference")->UseRealTime();
BENCHMARK(BM_Tasks_ours)->Name("tasks_vs_async/ours")->UseRealTime();
BENCHMARK(BM_Tasks_async)->Name("tasks_vs_async/reference")->UseRealTime();

}  // namespace
