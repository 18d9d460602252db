#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/lifetime/singleton.h"
#include "platform/base/errors.h"
#include "platform/machine/time/time.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace lt = plx::lifetime;
using lt::impl::at_exit_actions;

std::atomic<int> created{0};
std::atomic<int> destroyed{0};
std::atomic<bool> fail_creation{false};

template <int Tag>
struct counted {
  counted() {
    Sleep(50);  // keeps the creation under way while the other first users arrive
    if (fail_creation) throw std::runtime_error("creation refused " + std::to_string(Tag));
    ++created;
  }
  ~counted() { ++destroyed; }
  int tag = Tag;
};

template <int Tag, unsigned Longevity = 10>
using singleton = lt::basic_singleton<counted<Tag>, lt::const_longevity_traits<Longevity>>;

class Singleton : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    created = 0;
    destroyed = 0;
    fail_creation = false;
  }
};

// Three first users at once; each gets the object's address or the text of what it caught.
template <class S>
std::vector<std::string> three_first_users() {
  std::vector<std::string> seen(3);
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&seen, i] {
      try {
        seen[i] = std::to_string(reinterpret_cast<std::uintptr_t>(&S::instance()));
      } catch (const std::exception& e) {
        seen[i] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  return seen;
}

TEST_F(Singleton, ConcurrentFirstUsersShareOneCreation) {
  const auto seen = three_first_users<singleton<1>>();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1], seen[2]);
  EXPECT_EQ(std::to_string(reinterpret_cast<std::uintptr_t>(&singleton<1>::instance())), seen[0]);
  EXPECT_TRUE(singleton<1>::is_created());
}

TEST_F(Singleton, FailedCreationIsThrownToEveryUserAndNeverRetried) {
  fail_creation = true;
  const auto seen = three_first_users<singleton<2>>();
  for (const auto& s : seen) EXPECT_EQ(s, "creation refused 2");
  fail_creation = false;
  try {
    singleton<2>::instance();
    FAIL() << "a failed singleton was created again";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "creation refused 2");
  }
  EXPECT_EQ(created, 0);
  EXPECT_FALSE(singleton<2>::is_created());
}

TEST_F(Singleton, UseAfterItsExitActionThrowsAlreadyDestroyed) {
  singleton<3, 400>::instance();
  singleton<4, 300>::instance();
  at_exit_actions::run_actions_down_to(350);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE((singleton<3, 400>::is_created()));
  EXPECT_EQ((singleton<4, 300>::instance().tag), 4);
  try {
    singleton<3, 400>::instance();
    FAIL() << "destroyed singleton handed out";
  } catch (const lt::object_already_destroyed& e) {
    EXPECT_STREQ(e.what(), "Object was already destroyed");
    EXPECT_EQ(e.code(), -1);
  }
  at_exit_actions::run_actions_down_to(0);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(created, 2);  // never created again
}

TEST_F(Singleton, SingletonCreatedDuringARunIsDestroyedByIt) {
  using late = singleton<5, 200>;
  at_exit_actions::register_action(lt::create_at_exit_action_node(500, [] { late::instance(); }));
  at_exit_actions::run_actions_down_to(100);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(destroyed, 1);
}

constexpr const char* k_not_static =
    "lifetime_object must be allocated on static memory (static or global variable or member of such a variable).";

TEST_F(Singleton, RecordOutsideStaticStorageIsFatal) {
  auto heap = std::make_unique<lt::impl::lifetime_object>();
  lt::impl::lifetime_object on_stack;
  constinit static lt::impl::lifetime_object dirty{};
  dirty.check = 0x5A5A;
  for (lt::impl::lifetime_object* record : {heap.get(), &on_stack, &dirty}) {
    try {
      lt::impl::create_lifetime_object<counted<6>, lt::const_longevity_traits<10>,
                                       lt::default_object_traits<counted<6>>>(*record);
      FAIL() << "created in a record outside static storage";
    } catch (const plx::exceptions::fatal& e) {
      EXPECT_STREQ(e.what(), k_not_static);
    }
  }
  EXPECT_EQ(created, 0);
}

TEST_F(Singleton, CreationGuardHandsOutOneCountedRecord) {
  constinit static lt::impl::lifetime_object record{};
  lt::creation_event* creator = nullptr;
  ASSERT_TRUE(lt::acquire_creation_event(record, creator));
  EXPECT_EQ(creator, nullptr);  // the creator's record is the holder's own
  ASSERT_NE(record.monitor, nullptr);
  EXPECT_EQ(record.monitor->count, 1);

  lt::creation_event* waiter = nullptr;
  EXPECT_FALSE(lt::acquire_creation_event(record, waiter));
  ASSERT_EQ(waiter, record.monitor);
  EXPECT_EQ(waiter->count, 2);
  EXPECT_EQ(WaitForSingleObject(waiter->event, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  static int value = 7;
  lt::impl::lifetime_creation_monitor_holder::set_created(record, &value);
  EXPECT_EQ(record.monitor, lt::impl::finished_monitor());
  EXPECT_EQ(waiter->count, 1);  // the waiter's reference keeps it alive
  EXPECT_EQ(WaitForSingleObject(waiter->event, 0), WAIT_OBJECT_0);

  // Passing the record back releases it; a finished creation hands out nothing.
  EXPECT_FALSE(lt::acquire_creation_event(record, waiter));
  EXPECT_EQ(waiter, nullptr);
  EXPECT_EQ(lt::impl::get_created_object(record), &value);

  try {
    lt::impl::lifetime_creation_monitor_holder::set_created(record, &value);
    FAIL() << "published twice";
  } catch (const plx::exceptions::fatal& e) {
    EXPECT_STREQ(e.what(), "plx::lifetime::impl::lifetime_creation_monitor_holder::set_created");
  }
}

TEST_F(Singleton, FailedValueWithoutStoredExceptionIsCreationError) {
  constinit static lt::impl::lifetime_object record{};
  record.object = lt::impl::failed_value();
  try {
    lt::impl::get_created_object(record);
    FAIL();
  } catch (const lt::object_creation_error& e) {
    EXPECT_STREQ(e.what(), "Object creation failed");
  }
}

}  // namespace
