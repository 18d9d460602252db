// Value change detection driven as the watcher drives it: a first quiet load, then the watcher's reports of
// changed keys, added and removed sub-keys and re-registrations, each answered with per-value reports.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/objects/objects.h"
#include "platform/registry/registry.h"
#include "system/registry/value_change_detection.h"
#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

constexpr const wchar_t* k_root = L"SOFTWARE\\Dorad\\Detect";

struct report {
  change_type change;
  std::wstring path;
  std::wstring name;
  std::vector<BYTE> data;
  bool operator==(const report&) const = default;
};

std::vector<BYTE> dword_bytes(DWORD value) {
  const auto* first = reinterpret_cast<const BYTE*>(&value);
  return {first, first + sizeof value};
}

class value_change_detection : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    create(L"");
  }

  void create(const std::wstring& relative) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, full(relative).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
  }
  void set(const std::wstring& relative, const wchar_t* name, DWORD data, DWORD type = REG_DWORD) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_LOCAL_MACHINE, full(relative).c_str(), name, type, &data, sizeof data));
  }
  void erase(const std::wstring& relative, const wchar_t* name) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, full(relative).c_str(), 0, KEY_SET_VALUE, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, name));
    RegCloseKey(key);
  }
  void remove(const std::wstring& relative) {
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, full(relative).c_str()));
  }
  static std::wstring full(const std::wstring& relative) {
    return relative.empty() ? std::wstring(k_root) : std::wstring(k_root) + L"\\" + relative;
  }
  static notify_key open(const std::wstring& relative) { return open_key_path(key_path(full(relative))); }

  // What the detection reports from now on.
  std::vector<report> take() { return std::exchange(reports_, {}); }

  std::vector<report> reports_;
  registry_value_change_detection detection_{
      [this](change_type change, const std::wstring& path, const std::wstring& name, const raw_value_view& value) {
        reports_.push_back({change, path, name, std::vector<BYTE>(value.data, value.data + value.size)});
      },
      nullptr};
};

TEST_F(value_change_detection, the_first_load_is_quiet_and_later_writes_report_only_real_changes) {
  set(L"", L"Same", 1);
  set(L"", L"Other", 2);
  set(L"", L"Typed", 3);
  detection_.load_root(open(L""), false);
  EXPECT_TRUE(take().empty());

  set(L"", L"Same", 1);                 // the same data again
  set(L"", L"Typed", 3, REG_BINARY);    // only the type changes
  set(L"", L"Other", 5);
  detection_.values_changed(L"", open(L""));
  EXPECT_EQ(take(), (std::vector<report>{{change_type::modified, L"", L"Other", dword_bytes(5)}}));
  detection_.values_changed(L"", open(L""));
  EXPECT_TRUE(take().empty());
}

TEST_F(value_change_detection, a_renamed_value_is_added_before_the_old_name_is_removed) {
  set(L"", L"Old", 7);
  detection_.load_root(open(L""), false);
  erase(L"", L"Old");
  set(L"", L"New", 7);
  detection_.values_changed(L"", open(L""));
  EXPECT_EQ(take(), (std::vector<report>{{change_type::added, L"", L"New", dword_bytes(7)},
                                         {change_type::removed, L"", L"Old", {}}}));
}

TEST_F(value_change_detection, sub_keys_added_and_removed_report_each_of_their_values) {
  detection_.load_root(open(L""), false);
  set(L"A", L"One", 1);
  set(L"A\\B", L"Two", 2);
  detection_.key_added(L"A", open(L"A"));
  EXPECT_EQ(take(), (std::vector<report>{{change_type::added, L"A", L"One", dword_bytes(1)},
                                         {change_type::added, L"A\\B", L"Two", dword_bytes(2)}}));
  // A key whose name starts like A's is not below it.
  set(L"AB", L"Three", 3);
  detection_.key_added(L"AB", open(L"AB"));
  take();

  remove(L"A");
  detection_.key_removed(L"A");
  EXPECT_EQ(take(), (std::vector<report>{{change_type::removed, L"A", L"One", {}},
                                         {change_type::removed, L"A\\B", L"Two", {}}}));
  detection_.key_removed(L"Never");  // logged, nothing reported
  EXPECT_TRUE(take().empty());
  set(L"AB", L"Three", 4);
  detection_.values_changed(L"AB", open(L"AB"));
  EXPECT_EQ(take(), (std::vector<report>{{change_type::modified, L"AB", L"Three", dword_bytes(4)}}));
}

TEST_F(value_change_detection, a_key_missing_from_the_cache_is_loaded_with_reports) {
  detection_.load_root(open(L""), false);
  set(L"Late", L"Value", 9);
  detection_.values_changed(L"Late", open(L"Late"));
  EXPECT_EQ(take(), (std::vector<report>{{change_type::added, L"Late", L"Value", dword_bytes(9)}}));
}

TEST_F(value_change_detection, a_raising_callback_does_not_stop_the_walk) {
  int calls = 0;
  registry_value_change_detection raising(
      [&](change_type, const std::wstring&, const std::wstring&, const raw_value_view&) {
        ++calls;
        throw std::runtime_error("subscriber failed");
      },
      nullptr);
  registry_value_change_detection empty(nullptr, nullptr);
  set(L"", L"One", 1);
  set(L"", L"Two", 2);
  raising.load_root(open(L""), true);
  EXPECT_EQ(2, calls);
  EXPECT_NO_THROW(empty.load_root(open(L""), true));
}

TEST_F(value_change_detection, a_re_registration_reports_only_what_changed_and_keeps_one_entry_per_key) {
  set(L"", L"Kept", 1);
  set(L"", L"Changed", 2);
  set(L"Gone", L"Value", 3);
  set(L"Stays", L"Value", 4);
  detection_.load_root(open(L""), false);

  // Changes while nothing was registered.
  set(L"", L"Changed", 20);
  remove(L"Gone");
  set(L"New", L"Value", 5);
  detection_.load_root(open(L""), true);
  EXPECT_EQ(take(), (std::vector<report>{{change_type::modified, L"", L"Changed", dword_bytes(20)},
                                         {change_type::added, L"New", L"Value", dword_bytes(5)},
                                         {change_type::removed, L"Gone", L"Value", {}}}));

  // One entry per key: a later change and a removal are reported once each.
  set(L"Stays", L"Value", 40);
  detection_.values_changed(L"Stays", open(L"Stays"));
  EXPECT_EQ(take(), (std::vector<report>{{change_type::modified, L"Stays", L"Value", dword_bytes(40)}}));
  remove(L"Stays");
  detection_.key_removed(L"Stays");
  EXPECT_EQ(take(), (std::vector<report>{{change_type::removed, L"Stays", L"Value", {}}}));
}

// The watcher and the detection together, as the registry store uses them, on a fast clock.
class watched_value_changes : public plx::testing::scaled_machine_test {
 protected:
  void record(change_type change, const std::wstring& path, const std::wstring& name) {
    const std::lock_guard<std::mutex> guard(lock_);
    reports_.push_back({change, path, name, {}});
    changed_.notify_all();
  }
  bool wait_for(const report& wanted) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_locked(wanted) > 0; });
  }
  int count(const report& wanted) {
    const std::lock_guard<std::mutex> guard(lock_);
    return count_locked(wanted);
  }
  int count_locked(const report& wanted) const {
    return static_cast<int>(std::count(reports_.begin(), reports_.end(), wanted));
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<report> reports_;
};

TEST_F(watched_value_changes, another_process_write_and_a_tree_deleted_and_created_again_are_reported_once) {
  const DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Store\\A", L"W", REG_DWORD, &one,
                                           sizeof one));
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Store", L"V", REG_DWORD, &one, sizeof one));
  registry_value_change_detection detection(
      [this](change_type change, const std::wstring& path, const std::wstring& name, const raw_value_view&) {
        record(change, path, name);
      },
      nullptr);
  registry_change_watcher watcher(key_path(std::wstring(L"SOFTWARE\\Dorad\\Store")), detection, nullptr, 250, 2500);
  ASSERT_TRUE(watcher.start());
  // The first batch comes after the first registration.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watcher.batch_done_event(), 60'000 * static_cast<DWORD>(scale())));

  std::string output;
  ASSERT_EQ(0, plx::testing::run_machine_tool(
                   "reg add \"HKLM\\SOFTWARE\\Dorad\\Store\" /v V /t REG_DWORD /d 5 /f </dev/null", &output))
      << output;
  ASSERT_TRUE(wait_for({change_type::modified, L"", L"V", {}}));

  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Store"));
  ASSERT_TRUE(wait_for({change_type::removed, L"", L"V", {}}));
  ASSERT_TRUE(wait_for({change_type::removed, L"A", L"W", {}}));
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Store", L"V", REG_DWORD, &one, sizeof one));
  ASSERT_TRUE(wait_for({change_type::added, L"", L"V", {}}));
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Store\\Last", L"X", REG_DWORD,
                                           &one, sizeof one));
  ASSERT_TRUE(wait_for({change_type::added, L"Last", L"X", {}}));
  watcher.stop();

  EXPECT_EQ(1, count({change_type::modified, L"", L"V", {}}));
  EXPECT_EQ(1, count({change_type::removed, L"", L"V", {}}));
  EXPECT_EQ(1, count({change_type::removed, L"A", L"W", {}}));
  EXPECT_EQ(1, count({change_type::added, L"", L"V", {}}));
  EXPECT_EQ(0, count({change_type::added, L"A", L"W", {}}));
}

}  // namespace
}  // namespace plx::registry
