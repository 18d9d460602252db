#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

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

}  // namespace
