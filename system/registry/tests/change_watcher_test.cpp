// The registry change watcher on a machine with a fast clock: changes from another process, batching, sub-keys
// added and removed, keys and whole trees deleted and created again, a root that appears after the start.
// Every step waits for the observer call it expects (or the batch-done event), never for time to pass.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/objects/objects.h"
#include "platform/registry/registry.h"
#include "system/registry/change_watcher.h"
#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

constexpr const wchar_t* k_root = L"SOFTWARE\\Dorad\\Watch";
constexpr const char* k_tool_root = "\"HKLM\\SOFTWARE\\Dorad\\Watch\"";

struct call {
  std::string kind;
  std::wstring path;
  bool operator==(const call&) const = default;
};

// Records the watcher's calls; a test can hold the watch thread inside the next call until it releases it.
class recording_observer final : public registry_change_observer_intf {
 public:
  void load_root(const notify_key& root, bool notify) override {
    EXPECT_TRUE(root);
    record({notify ? "load_root notify" : "load_root", L""});
  }
  void values_changed(const std::wstring& path, const notify_key& key) override {
    EXPECT_TRUE(key);
    record({"values_changed", path});
  }
  void key_added(const std::wstring& path, const notify_key& key) override {
    EXPECT_TRUE(key);
    record({"key_added", path});
  }
  void key_removed(const std::wstring& path) override { record({"key_removed", path}); }

  // Waits until `wanted` has been recorded `times` times; false after a generous real-time bound.
  bool wait_for(const call& wanted, int times = 1) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_locked(wanted) >= times; });
  }
  int count(const call& wanted) {
    const std::lock_guard<std::mutex> guard(lock_);
    return count_locked(wanted);
  }
  std::vector<call> calls() {
    const std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  // The next call is recorded and then holds the watch thread until release().
  void hold_next() {
    const std::lock_guard<std::mutex> guard(lock_);
    hold_ = true;
    held_ = false;
  }
  bool wait_held() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return held_; });
  }
  void release() {
    const std::lock_guard<std::mutex> guard(lock_);
    hold_ = false;
    changed_.notify_all();
  }

 private:
  int count_locked(const call& wanted) const {
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), wanted));
  }
  void record(call c) {
    std::unique_lock<std::mutex> lock(lock_);
    calls_.push_back(std::move(c));
    changed_.notify_all();
    if (!hold_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<call> calls_;
  bool hold_ = false;
  bool held_ = false;
};

class change_watcher : public plx::testing::scaled_machine_test {
 protected:
  void TearDown() override {
    observer_.release();
    watcher_.reset();
    scaled_machine_test::TearDown();
  }

  void create(const std::wstring& relative) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, full(relative).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
  }
  void set(const std::wstring& relative, const wchar_t* name, DWORD data) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, full(relative).c_str(), name, REG_DWORD, &data,
                                             sizeof data));
  }
  void remove(const std::wstring& relative) {
    // The key itself goes with its tree.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, full(relative).c_str()));
  }
  static std::wstring full(const std::wstring& relative) {
    return relative.empty() ? std::wstring(k_root) : std::wstring(k_root) + L"\\" + relative;
  }
  static void tool(const std::string& arguments) {
    std::string output;
    ASSERT_EQ(0, plx::testing::run_machine_tool(arguments + " </dev/null", &output)) << output;
  }

  // Starts the watcher with the settings store's times and waits for its first registration.
  void start_watching(bool root_exists = true) {
    watcher_ = std::make_unique<registry_change_watcher>(key_path(std::wstring(k_root)), observer_, nullptr, 250,
                                                         2500);
    ASSERT_TRUE(watcher_->start());
    if (root_exists) {
      ASSERT_TRUE(observer_.wait_for({"load_root", L""}));
    }
    // The first batch follows the first registration, which arms every node.
    wait_batch();
  }
  // Waits until the watch thread has finished a batch after now.
  void wait_batch() {
    ResetEvent(watcher_->batch_done_event());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watcher_->batch_done_event(), 60'000 * static_cast<DWORD>(scale())));
  }
  // A sub-key created as the last step: once it is reported, every earlier change has been processed.
  void sentinel(const std::wstring& name) {
    create(name);
    ASSERT_TRUE(observer_.wait_for({"key_added", name}));
  }

  recording_observer observer_;
  std::unique_ptr<registry_change_watcher> watcher_;
};

TEST_F(change_watcher, change_from_another_process_is_delivered_once) {
  create(L"");
  start_watching();
  tool(std::string("reg add ") + k_tool_root + " /v Name /t REG_SZ /d one /f");
  ASSERT_TRUE(observer_.wait_for({"values_changed", L""}));
  sentinel(L"Sentinel");
  EXPECT_EQ(1, observer_.count({"values_changed", L""}));
  EXPECT_EQ(1, observer_.count({"load_root", L""}));
  EXPECT_EQ(0, observer_.count({"load_root notify", L""}));
}

TEST_F(change_watcher, writes_while_a_batch_runs_are_folded_into_one_report_per_key) {
  create(L"A");
  start_watching();
  observer_.hold_next();
  set(L"", L"First", 1);
  ASSERT_TRUE(observer_.wait_held());
  // The watch thread is inside the first report: everything below lands in the queue meanwhile.
  for (int i = 0; i < 3; ++i) tool(std::string("reg add ") + k_tool_root + " /v Again /t REG_DWORD /d " +
                                   std::to_string(i) + " /f");
  set(L"A", L"Other", 1);
  set(L"A", L"Other", 2);
  observer_.release();
  ASSERT_TRUE(observer_.wait_for({"values_changed", L""}, 2));
  ASSERT_TRUE(observer_.wait_for({"values_changed", L"A"}));
  sentinel(L"Sentinel");
  EXPECT_EQ(2, observer_.count({"values_changed", L""}));
  EXPECT_EQ(1, observer_.count({"values_changed", L"A"}));
}

TEST_F(change_watcher, sub_key_added_gets_nodes_and_removed_reports_once) {
  create(L"");
  start_watching();
  create(L"A\\B");
  ASSERT_TRUE(observer_.wait_for({"key_added", L"A"}));
  // The new key's own sub-key is watched as well.
  set(L"A\\B", L"Value", 7);
  ASSERT_TRUE(observer_.wait_for({"values_changed", L"A\\B"}));
  remove(L"A");
  ASSERT_TRUE(observer_.wait_for({"key_removed", L"A"}));
  sentinel(L"Sentinel");
  EXPECT_EQ(1, observer_.count({"key_added", L"A"}));
  EXPECT_EQ(0, observer_.count({"key_added", L"A\\B"}));
  EXPECT_EQ(1, observer_.count({"key_removed", L"A"}));
  // A\B goes with its parent's node or, when its own signal comes first, by itself: never twice.
  EXPECT_LE(observer_.count({"key_removed", L"A\\B"}), 1);
  EXPECT_EQ(0, observer_.count({"load_root notify", L""}));
}

TEST_F(change_watcher, key_deleted_and_created_again_between_batches_is_restored) {
  create(L"A");
  start_watching();
  observer_.hold_next();
  set(L"", L"Hold", 1);
  ASSERT_TRUE(observer_.wait_held());
  remove(L"A");
  create(L"A");
  set(L"A", L"Fresh", 1);
  observer_.release();
  ASSERT_TRUE(observer_.wait_for({"values_changed", L"A"}));
  // The restored node watches the new key.
  set(L"A", L"Later", 2);
  ASSERT_TRUE(observer_.wait_for({"values_changed", L"A"}, 2));
  EXPECT_EQ(0, observer_.count({"key_removed", L"A"}));
  EXPECT_EQ(0, observer_.count({"load_root notify", L""}));
}

TEST_F(change_watcher, whole_tree_deleted_and_created_again_is_watched_again) {
  create(L"A");
  set(L"", L"Value", 1);
  start_watching();
  remove(L"");
  ASSERT_TRUE(observer_.wait_for({"key_removed", L""}));
  // The watcher looks for the root again, as for a root missing at the start.
  wait_batch();
  create(L"A");
  set(L"", L"Value", 2);
  ASSERT_TRUE(observer_.wait_for({"load_root notify", L""}));
  wait_batch();  // the registration that called load_root has armed its nodes
  set(L"A", L"New", 3);
  ASSERT_TRUE(observer_.wait_for({"values_changed", L"A"}));
  EXPECT_EQ(1, observer_.count({"key_removed", L""}));
}

TEST_F(change_watcher, root_missing_at_start_is_registered_once_it_exists) {
  start_watching(false);
  EXPECT_EQ(0, observer_.count({"load_root", L""}));
  wait_batch();  // at least one failed retry
  create(L"");
  ASSERT_TRUE(observer_.wait_for({"load_root notify", L""}));
  wait_batch();  // the registration that called load_root has armed its nodes
  set(L"", L"Value", 1);
  ASSERT_TRUE(observer_.wait_for({"values_changed", L""}));
  sentinel(L"Sentinel");
  EXPECT_EQ(1, observer_.count({"load_root notify", L""}));
  EXPECT_EQ(0, observer_.count({"load_root", L""}));
}

TEST_F(change_watcher, start_on_a_running_watcher_starts_nothing_and_stop_ends_it) {
  create(L"");
  start_watching();
  EXPECT_TRUE(watcher_->start());
  watcher_->stop();
  watcher_->stop();
  // Nothing is watched any more; the change below is only seen by a new watcher.
  set(L"", L"After", 1);
  recording_observer second;
  registry_change_watcher again(key_path(std::wstring(k_root)), second, nullptr, 250, 2500);
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(second.wait_for({"load_root", L""}));
  EXPECT_EQ(1, observer_.count({"load_root", L""}));
  EXPECT_EQ(0, observer_.count({"values_changed", L""}));
}

}  // namespace
}  // namespace plx::registry
