#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "tasks/threading/atomic_shared_ptr.h"
#include "tests/support/machine_fixture.h"

namespace {

struct tracked {
  static constexpr int alive_mark = 0x5A5A5A5A;
  explicit tracked(int v) : value(v) { ++live; }
  ~tracked() {
    mark = 0;
    --live;
  }
  int mark = alive_mark;
  int value;
  static inline std::atomic<int> live{0};
};

class AtomicSharedPtr : public plx::testing::machine_test {};

TEST_F(AtomicSharedPtr, LoadsDuringStoresNeverSeeAFreedObject) {
  {
    plx::tasklib::atomic_shared_ptr<tracked> holder(std::make_shared<tracked>(0));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
      int last = -1;
      while (!done.load()) {
        const std::shared_ptr<tracked> p = holder.load();
        if (!p || p->mark != tracked::alive_mark || p->value < last) ++bad;
        else last = p->value;
      }
    });
    for (int i = 1; i <= 20000; ++i) holder.store(std::make_shared<tracked>(i));
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(holder.load()->value, 20000);
    holder.store(nullptr);
    EXPECT_EQ(holder.load(), nullptr);
  }
  EXPECT_EQ(tracked::live.load(), 0);
}

// An empty pointer is read and emptied again without the shared lock, so that runs asking for an absent
// logger never meet there; anything stored is seen, and cleared, through the lock as before.
TEST_F(AtomicSharedPtr, AnEmptyPointerIsReadAndClearedWithoutTheSharedLock) {
  plx::tasklib::atomic_shared_ptr<tracked> empty;
  plx::tasklib::atomic_shared_ptr<tracked> emptied(std::make_shared<tracked>(1));
  emptied.store(nullptr);
  plx::tasklib::atomic_shared_ptr<tracked> held(std::make_shared<tracked>(2));
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(done, nullptr);
  std::atomic<bool> empty_seen{false}, held_seen{false};
  auto& lock = plx::tasklib::impl::shared_ptr_atomic_lock::get_shared_ptr_atomic_mutex();
  lock.lock();
  std::thread other([&] {
    empty_seen = empty.load() == nullptr && emptied.load() == nullptr;
    empty.store(nullptr);
    emptied.store(nullptr);
    SetEvent(done);
    const std::shared_ptr<tracked> p = held.load();  // waits for the lock
    held_seen = p && p->value == 2;
  });
  // With the lock held here, the other thread gets through its empty pointers only without it.
  EXPECT_EQ(WaitForSingleObject(done, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_FALSE(held_seen.load());
  lock.unlock();
  other.join();
  EXPECT_TRUE(empty_seen.load());
  EXPECT_TRUE(held_seen.load());
  CloseHandle(done);
}

}  // namespace
