// The process heap and virtual memory: sizes, zeroing, reallocation, failures and the address rules of
// VirtualAlloc/VirtualFree.
#include <cstdint>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "tests/support/machine_fixture.h"

namespace {

using memory_test = plx::testing::machine_test;

bool all_bytes(const void* p, std::size_t n, unsigned char value) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}

TEST_F(memory_test, HeapBlocksKeepTheirSizeAndContentThroughReallocation) {
  // Sizes on both sides of the large-block threshold, and reallocations that cross it either way.
  struct resize {
    std::size_t from, to;
  };
  const HANDLE heap = GetProcessHeap();
  for (const resize r : {resize{0, 1}, {1, 100}, {100, 7}, {4000, 600 * 1024}, {600 * 1024, 3000},
                         {700 * 1024, 2 * 1024 * 1024}}) {
    SCOPED_TRACE(testing::Message() << r.from << " -> " << r.to);
    void* p = HeapAlloc(heap, HEAP_ZERO_MEMORY, r.from);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(HeapSize(heap, 0, p), r.from);
    EXPECT_TRUE(all_bytes(p, r.from, 0));
    std::memset(p, 0x5A, r.from);
    void* q = HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, r.to);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, q), r.to);
    const std::size_t kept = r.from < r.to ? r.from : r.to;
    EXPECT_TRUE(all_bytes(q, kept, 0x5A));
    if (r.to > r.from) {
      EXPECT_TRUE(all_bytes(static_cast<char*>(q) + r.from, r.to - r.from, 0));
    }
    EXPECT_TRUE(HeapFree(heap, 0, q));
  }
}

TEST_F(memory_test, BlocksMayBeFreedOnAnotherThread) {
  void* p = HeapAlloc(GetProcessHeap(), 0, 64);
  ASSERT_NE(p, nullptr);
  BOOL freed = FALSE;
  std::thread([&] { freed = HeapFree(GetProcessHeap(), 0, p); }).join();
  EXPECT_TRUE(freed);
}

TEST_F(memory_test, FailedRequestsReturnNullWithTheirError) {
  const HANDLE heap = GetProcessHeap();
  struct request {
    std::size_t bytes;
    const char* what;
  };
  for (const request r : {request{SIZE_MAX, "wraps with the header"}, {SIZE_MAX - 8, "wraps when rounded"},
                          {std::size_t{1} << 61, "more than the address space holds"}}) {
    SCOPED_TRACE(r.what);
    SetLastError(0);
    EXPECT_EQ(HeapAlloc(heap, 0, r.bytes), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  }

  void* p = HeapAlloc(heap, 0, 32);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x11, 32);
  SetLastError(0);
  EXPECT_EQ(HeapReAlloc(heap, 0, p, SIZE_MAX), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  {
    plx::platform::heap_exhaustion_scope exhausted;
    EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
    EXPECT_EQ(HeapReAlloc(heap, 0, p, 4096), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  }
  // A failed reallocation leaves the block as it was.
  EXPECT_EQ(HeapSize(heap, 0, p), 32u);
  EXPECT_TRUE(all_bytes(p, 32, 0x11));

  int other_heap = 0;
  SetLastError(0);
  EXPECT_EQ(HeapAlloc(&other_heap, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(HeapFree(&other_heap, 0, p));
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST_F(memory_test, ForeignPointersAreRefused) {
  const HANDLE heap = GetProcessHeap();
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_EQ(HeapSize(heap, 0, nullptr), static_cast<SIZE_T>(-1));
  // A pointer into the middle of a block is not a block of the heap.
  auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 256));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p + 128), static_cast<SIZE_T>(-1));
  EXPECT_FALSE(HeapFree(heap, 0, p + 128));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HeapReAlloc(heap, 0, nullptr, 8), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST_F(memory_test, InPlaceReallocationNeverMovesTheBlock) {
  const HANDLE heap = GetProcessHeap();
  void* p = HeapAlloc(heap, 0, 1000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  SetLastError(0);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST_F(memory_test, CommittedPagesReadZeroAndDecommitDiscardsThem) {
  constexpr std::size_t page = 4096;
  auto* base = static_cast<char*>(VirtualAlloc(nullptr, 16 * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % page, 0u);
  // Committing an unaligned range commits the pages it touches and returns the first page.
  EXPECT_EQ(VirtualAlloc(base + page + 10, page, MEM_COMMIT, PAGE_READWRITE), base + page);
  EXPECT_TRUE(all_bytes(base + page, 2 * page, 0));
  std::memset(base + page, 0x7E, 2 * page);
  // Committing again keeps the contents.
  EXPECT_EQ(VirtualAlloc(base + page, page, MEM_COMMIT, PAGE_READWRITE), base + page);
  EXPECT_TRUE(all_bytes(base + page, 2 * page, 0x7E));
  ASSERT_TRUE(VirtualFree(base + page, page, MEM_DECOMMIT));
  ASSERT_EQ(VirtualAlloc(base + page, 2 * page, MEM_COMMIT, PAGE_READWRITE), base + page);
  EXPECT_TRUE(all_bytes(base + page, page, 0));
  EXPECT_TRUE(all_bytes(base + 2 * page, page, 0x7E));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));

  auto* both = static_cast<char*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(both, nullptr);
  EXPECT_TRUE(all_bytes(both, 3 * page, 0));
  both[3 * page - 1] = 1;
  EXPECT_TRUE(VirtualFree(both, 0, MEM_RELEASE));
}

TEST_F(memory_test, VirtualMemoryArgumentErrors) {
  constexpr std::size_t page = 4096;
  auto* base = static_cast<char*>(VirtualAlloc(nullptr, 4 * page, MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(base, nullptr);
  struct alloc_case {
    void* address;
    std::size_t size;
    DWORD type, protect, error;
    const char* what;
  };
  const alloc_case allocs[] = {
      {nullptr, 0, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER, "size 0"},
      {nullptr, page, 0, PAGE_READWRITE, ERROR_INVALID_PARAMETER, "no allocation type"},
      {nullptr, page, MEM_COMMIT | MEM_RELEASE, PAGE_READWRITE, ERROR_INVALID_PARAMETER, "a free type"},
      {nullptr, page, MEM_COMMIT, 0x03, ERROR_INVALID_PARAMETER, "unknown protection"},
      {base + 3 * page, 2 * page, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_ADDRESS, "past the reservation"},
      {base, page, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_ADDRESS, "reserving reserved pages"},
      {base + 1, SIZE_MAX, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER, "a range that wraps"},
  };
  for (const auto& c : allocs) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  struct free_case {
    void* address;
    std::size_t size;
    DWORD type, error;
    const char* what;
  };
  const free_case frees[] = {
      {base, page, MEM_RELEASE, ERROR_INVALID_PARAMETER, "release with a size"},
      {base + page, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS, "release inside the reservation"},
      {base, 0, MEM_RELEASE | MEM_DECOMMIT, ERROR_INVALID_PARAMETER, "both free types"},
      {base, 0, 0, ERROR_INVALID_PARAMETER, "no free type"},
      {base + 3 * page, 2 * page, MEM_DECOMMIT, ERROR_INVALID_ADDRESS, "decommit past the reservation"},
      {base + page, 0, MEM_DECOMMIT, ERROR_INVALID_ADDRESS, "whole-region decommit not at the base"},
      {nullptr, 0, MEM_RELEASE, ERROR_INVALID_ADDRESS, "release of NULL"},
  };
  for (const auto& c : frees) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(c.address, c.size, c.type));
    EXPECT_EQ(GetLastError(), c.error);
  }
  ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  SetLastError(0);
  EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(VirtualAlloc(base, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

}  // namespace
