/*
 * Checks re-entry, the refusal of a write lock under a shared lock, and the order in which writer
 * and readers get in. Where a thread must be kept out, the main thread holds the lock and looks at
 * an atomic which that thread changes only after acquiring. These checks hold however far the
 * other thread has got.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "framework/exceptions/exceptions.h"
#include "platform/objects/objects.h"
#include "platform/objects/handles.h"
#include "tasks/threading/recursive_shared_mutex.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::threading::recursive_shared_mutex;

class RecursiveSharedMutex : public plx::testing::machine_test {};

TEST_F(RecursiveSharedMutex, WriteLockWhileHoldingSharedLockThrows) {
  recursive_shared_mutex mutex;
  mutex.lock_shared();
  mutex.lock_shared();
  try {
    mutex.lock();
    FAIL() << "lock under a shared lock succeeded";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(),
                 "plx::threading::recursive_shared_mutex::try_set_exclusive_mode: writer lock is not enabled when "
                 "thread holds reader lock.");
  }
  // The refused lock() left the reader entries as they were, so both holds still need their own
  // unlock.
  mutex.unlock_shared();
  mutex.unlock_shared();
  {
    // lock() would throw here if a shared hold were left over. The guards release in reverse
    // order, shared first.
    const plx::threading::exclusive_lock_guard free_again(mutex);
    const plx::threading::shared_lock_guard nested(mutex);
  }
  mutex.lock_shared();  // both guards released
  mutex.unlock_shared();
}

TEST_F(RecursiveSharedMutex, WriterReentersAndFreesOnlyAfterMatchingUnlocks) {
  recursive_shared_mutex mutex;
  mutex.lock();
  mutex.lock_shared();
  // The count goes to 2 although this thread is also listed as a reader, because lock() tests for
  // its own writer first.
  mutex.lock();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    mutex.lock_shared();
    acquired = true;
    mutex.unlock_shared();
  });
  mutex.unlock_shared();
  mutex.unlock();
  // Still held once: the other reader cannot have entered.
  EXPECT_FALSE(acquired.load());
  mutex.unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST_F(RecursiveSharedMutex, WriterWaitsForEarlierReadersAndBlocksNewOnes) {
  recursive_shared_mutex mutex;
  mutex.lock_shared();
  HANDLE writer_waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> order{0};
  std::atomic<int> writer_at{-1};
  std::atomic<int> late_reader_at{-1};
  std::thread writer([&] {
    // Set before lock(), so it tells only that the thread is running, not that it already waits.
    SetEvent(writer_waiting);
    mutex.lock();
    writer_at = order++;
    mutex.unlock();
  });
  WaitForSingleObject(writer_waiting, INFINITE);
  // The writer cannot be done while this thread reads.
  EXPECT_EQ(writer_at.load(), -1);
  mutex.unlock_shared();
  writer.join();
  EXPECT_EQ(writer_at.load(), 0);

  mutex.lock();
  std::thread late_reader([&] {
    mutex.lock_shared();
    late_reader_at = order++;
    mutex.unlock_shared();
  });
  EXPECT_EQ(late_reader_at.load(), -1);
  mutex.unlock();
  late_reader.join();
  // The writer took position 0, so the late reader gets 1.
  EXPECT_EQ(late_reader_at.load(), 1);
  CloseHandle(writer_waiting);
}

}  // namespace
