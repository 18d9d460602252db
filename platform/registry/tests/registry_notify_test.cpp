// Change notification: filters, subtrees, one-shot registrations, closing handles and other processes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

// Registers for changes on a registry key, makes a change and checks whether the event passed
// along gets signalled. The fixture owns the watched key and the events, and its write helper
// changes that key or keys below it. Signals arrive with a delay, so a test that has to show that
// nothing fired makes a later registration, triggers it, waits for its event and only then looks
// at the first one. Other tests cover the blocking form, closing a watched handle, refused
// arguments, and a change made by a spawned process that inherits this environment with the
// machine root replaced.
extern char** environ;

namespace {

// Manual-reset events, so that looking at one does not consume its signal.
struct signals {
  // The 20 seconds are only a limit for failure; the wait ends as soon as the event is signalled.
  bool wait_for(HANDLE h) { return WaitForSingleObject(h, 20000) == WAIT_OBJECT_0; }
  // A zero timeout looks at the current state without waiting, so a false result means something
  // only once delivery is known to have happened.
  bool has(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
};

class registry_notify : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Watched", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key_, nullptr));
  }
  // Undoes the setup in reverse. The key is closed before the events, because closing it signals
  // registrations that are still pending, and their events must be open until then.
  void TearDown() override {
    RegCloseKey(key_);
    for (HANDLE h : events_) CloseHandle(h);
    machine_test::TearDown();
  }
  // The event starts unsignalled and belongs to the fixture, so tests never close it themselves.
  HANDLE new_event() {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    events_.push_back(h);
    return h;
  }
  // A null subkey writes to the watched key itself. A missing subkey is created first, so the same
  // call can cause a change of names or of values.
  void set(const wchar_t* subkey, const wchar_t* name) {
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, subkey, name, REG_DWORD, &one, sizeof(one)));
  }
  HKEY key_ = nullptr;
  signals signalled_;
  std::vector<HANDLE> events_;
};

TEST_F(registry_notify, filters_and_subtree_choose_what_fires) {
  enum class action { own_value, new_subkey, deep_value, delete_subkey };
  struct watch_case {
    const char* label;
    BOOL subtree;
    DWORD filter;
    action change;
    bool fires;
  };
  const watch_case cases[] = {
      {"own value, last set", FALSE, REG_NOTIFY_CHANGE_LAST_SET, action::own_value, true},
      {"own value, names only", FALSE, REG_NOTIFY_CHANGE_NAME, action::own_value, false},
      {"new subkey, names", FALSE, REG_NOTIFY_CHANGE_NAME, action::new_subkey, true},
      {"new subkey, last set only", FALSE, REG_NOTIFY_CHANGE_LAST_SET, action::new_subkey, false},
      {"deleted subkey, names", FALSE, REG_NOTIFY_CHANGE_NAME, action::delete_subkey, true},
      {"deep value, key only", FALSE, REG_NOTIFY_CHANGE_LAST_SET, action::deep_value, false},
      {"deep value, subtree", TRUE, REG_NOTIFY_CHANGE_LAST_SET, action::deep_value, true},
      {"deep value, subtree names only", TRUE, REG_NOTIFY_CHANGE_NAME, action::deep_value, false},
  };
  // Lies outside the watched key, so that writes to it cannot fire the registration under test.
  HKEY barrier = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Barrier", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &barrier, nullptr));
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every round gets its own subkey, made before registering, so its creation is not taken for
    // the change under test.
    const std::wstring sub = L"Sub" + std::to_wstring(round++);
    set((sub + L"\\Deep").c_str(), L"before");
    // A new event per round matters: a registration that did not fire stays pending, and a later
    // round may still signal its event.
    HANDLE e = new_event();
    ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(key_, c.subtree, c.filter, e, TRUE));
    switch (c.change) {
      case action::own_value: set(nullptr, L"own"); break;
      case action::new_subkey: set((sub + L"New").c_str(), L"x"); break;
      // "Deep" already exists by now, so only a value two levels down changes and no key name
      // does. This is why the names-only row must stay silent.
      case action::deep_value: set((sub + L"\\Deep").c_str(), L"deep"); break;
      case action::delete_subkey: ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key_, sub.c_str())); break;
    }
    // The watcher reads the log in order and completes registrations in the order they were made: once the
    // later barrier registration has fired, the first one has been judged.
    HANDLE marker = new_event();
    ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(barrier, FALSE, REG_NOTIFY_CHANGE_LAST_SET, marker, TRUE));
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(barrier, L"b", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    ASSERT_TRUE(signalled_.wait_for(marker));
    EXPECT_EQ(c.fires, signalled_.has(e));
  }
  RegCloseKey(barrier);
}

TEST_F(registry_notify, synchronous_wait_returns_on_change_and_on_close) {
  // With no event and the asynchronous flag off, the call blocks its thread until a change comes,
  // hence the second thread.
  auto waited = std::async(std::launch::async, [&] {
    return RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE);
  });
  // The registration may land after the first write; keep writing until the waiter returns.
  for (int i = 0; waited.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready && i < 1000; ++i) {
    set(nullptr, L"tick");
  }
  // Makes sure the waiter has returned before its result is fetched, since get() would block
  // otherwise.
  ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(0)));
  EXPECT_EQ(ERROR_SUCCESS, waited.get());

  HKEY other = nullptr;
  // A null path opens the same key again, here with just the right to be notified. The fixture's
  // own handle stays open.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, KEY_NOTIFY, &other));
  HANDLE e = new_event();
  ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(other, FALSE, REG_NOTIFY_CHANGE_LAST_SET, e, TRUE));
  EXPECT_FALSE(signalled_.has(e));
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(other));
  // Nothing has changed in the key, so closing the handle is what signalled the event. Looking
  // without a wait shows that this happens before the close returns.
  EXPECT_TRUE(signalled_.has(e));
}

TEST_F(registry_notify, bad_requests_are_refused) {
  HKEY no_notify = nullptr;
  // This handle can query values but lacks KEY_NOTIFY, the right that registering requires.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, nullptr, 0, KEY_QUERY_VALUE, &no_notify));
  HANDLE e = new_event();
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegNotifyChangeKeyValue(no_notify, FALSE, REG_NOTIFY_CHANGE_NAME, e, TRUE));
  RegCloseKey(no_notify);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegNotifyChangeKeyValue(key_, FALSE, 0x40, e, TRUE));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_NAME, nullptr, TRUE));
  // The key handle passed as the event is valid but of the wrong kind.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_NAME, key_, TRUE));
  EXPECT_EQ(ERROR_INVALID_HANDLE,
            RegNotifyChangeKeyValue(reinterpret_cast<HKEY>(0x99), FALSE, REG_NOTIFY_CHANGE_NAME, e, TRUE));
}

TEST_F(registry_notify, deleting_a_large_tree_fires_for_keys_inside_it) {
  // More keys than the change log keeps entries.
  for (int i = 0; i < 50; ++i) {
    std::wstring path = L"Big\\c" + std::to_wstring(i);
    for (int depth = 0; depth < 99; ++depth) {
      // Adds one level per pass, but creates only at depths 29, 59, 89 and 98. For the first chain
      // that makes "Big", "c0" and 30 levels, exactly 32 new ones, then 30, 30 and 9. The 50
      // chains of 100 keys and "Big" itself give 5001 keys.
      path += L"\\k";
      // One call creates at most 32 new levels.
      if (depth % 30 != 29 && depth != 98) continue;
      HKEY k = nullptr;
      ASSERT_EQ(ERROR_SUCCESS,
                RegCreateKeyExW(key_, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
      RegCloseKey(k);
    }
  }
  struct watched_case {
    const char* label;
    const wchar_t* path;
  };
  const watched_case cases[] = {{"top of the tree", L"Big"}, {"inside the tree", L"Big\\c0\\k"}};
  std::vector<HKEY> keys;
  std::vector<HANDLE> fired;
  for (const auto& c : cases) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, c.path, 0, KEY_NOTIFY, &k));
    keys.push_back(k);
    fired.push_back(new_event());
    ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, fired.back(), TRUE));
  }
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(key_, L"Big"));
  // Registrations complete in log order: once a later one has fired, the earlier ones have been judged.
  HANDLE marker = new_event();
  // Registered after the deletion, so that the write that follows is what fires it.
  ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, marker, TRUE));
  set(nullptr, L"after");
  ASSERT_TRUE(signalled_.wait_for(marker));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    // Has to be checked before the key is closed, because closing alone would signal the event.
    EXPECT_TRUE(signalled_.has(fired[i]));
    RegCloseKey(keys[i]);
  }
}

TEST_F(registry_notify, change_by_another_process_fires) {
  HANDLE e = new_event();
  // The subtree flag is needed: the other process writes to a subkey, not to the watched key
  // itself.
  ASSERT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(key_, TRUE, REG_NOTIFY_CHANGE_LAST_SET, e, TRUE));
  const std::string program = plx::testing::peer_program("reg_set_value").string();
  // Points the child at this test's machine directory, so both processes work on the same
  // registry.
  const std::string root_env = "DORAD_MACHINE_ROOT=" + machine().root().string();
  std::vector<std::string> args = {program, "Software\\Watched\\FromPeer", "Greeting", "hello"};
  std::vector<char*> argv;
  // The pointers lead into the strings in args, which must therefore stay unchanged until the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = {root_env};
  for (char** p = environ; *p; ++p) {
    // Drops an inherited setting of the same variable, so that the child sees only the one placed
    // first.
    if (std::string(*p).rfind("DORAD_MACHINE_ROOT=", 0) != 0) env_strings.emplace_back(*p);
  }
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so 0 is success.
  ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()));
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  // The child has exited by now, but its change may reach the watcher later, so this waits and
  // does not just look.
  EXPECT_TRUE(signalled_.wait_for(e));
  wchar_t text[16];
  DWORD size = sizeof(text);
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, L"FromPeer", L"Greeting", RRF_RT_REG_SZ, nullptr, text, &size));
  EXPECT_STREQ(L"hello", text);
}

}  // namespace
