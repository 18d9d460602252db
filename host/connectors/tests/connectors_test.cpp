// The host's exports as the process's modules reach them: by name and ordinal in the main program, the
// allocation pair over the process heap, and exit callbacks registered through the storage library and run
// by the host's exit (its DLL-detach list).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics/tests/report_recorder.h"
#include "base/lifetime/dll_detach.h"
#include "base/storage/host_exit_callbacks.h"
#include "base/storage/process_heap_allocator.h"
#include "host/connectors/callback_store.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "tests/support/machine_fixture.h"

namespace {

class connectors_test : public plx::testing::machine_test {};

TEST_F(connectors_test, ExportedByNameAndOrdinal) {
  HMODULE main = GetModuleHandleW(nullptr);
  const std::pair<const char*, WORD> exports[] = {
      {"plx_process_storage_allocate_connector", 1},
      {"plx_process_storage_deallocate_connector", 2},
      {"onexit_register_connector_dorad_2", 4},
  };
  for (const auto& [name, ordinal] : exports) {
    FARPROC by_name = GetProcAddress(main, name);
    EXPECT_NE(by_name, nullptr) << name;
    EXPECT_EQ(GetProcAddress(main, MAKEINTRESOURCEA(ordinal)), by_name) << name;
  }
  // The storage library of every module finds them there.
  using any_function = void (*)();
  EXPECT_EQ(reinterpret_cast<any_function>(plx::storage::host_connectors().allocate),
            reinterpret_cast<any_function>(GetProcAddress(main, exports[0].first)));
  EXPECT_EQ(reinterpret_cast<any_function>(plx::storage::host_connectors().deallocate),
            reinterpret_cast<any_function>(GetProcAddress(main, exports[1].first)));
}

TEST_F(connectors_test, AllocationPairPassesCallsToTheHeap) {
  const auto& connectors = plx::storage::host_connectors();
  ASSERT_NE(connectors.allocate, nullptr);
  ASSERT_NE(connectors.deallocate, nullptr);
  void* block = connectors.allocate(GetProcessHeap(), HEAP_ZERO_MEMORY, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, block), 64u);
  EXPECT_EQ(static_cast<unsigned char*>(block)[63], 0);
  EXPECT_TRUE(connectors.deallocate(GetProcessHeap(), 0, block));
  // Exactly what the heap says, failures included.
  HANDLE not_a_heap = reinterpret_cast<HANDLE>(0x1234);
  SetLastError(0);
  EXPECT_EQ(connectors.allocate(not_a_heap, 0, 8), HeapAlloc(not_a_heap, 0, 8));
  EXPECT_EQ(connectors.deallocate(GetProcessHeap(), 0, nullptr), HeapFree(GetProcessHeap(), 0, nullptr));
}

TEST_F(connectors_test, RegisteredCallbacksRunAtHostExitUnlessReleased) {
  std::vector<std::string> ran;
  HMODULE self = GetModuleHandleW(nullptr);
  auto low = plx::storage::register_host_exit_callback(
      3, [&] { ran.push_back("three"); }, self);
  auto high = plx::storage::register_host_exit_callback(
      7, [&] { ran.push_back("seven"); }, self);
  auto released = plx::storage::register_host_exit_callback(
      5, [&] { ran.push_back("released"); }, self);
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  ASSERT_NE(released, nullptr);
  released.reset();

  plx::lifetime::impl::run_dll_detach_callbacks();
  EXPECT_EQ(ran, (std::vector<std::string>{"seven", "three"}));
  // Wrappers released after the run unregister executed entries only.
  low.reset();
  high.reset();
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(connectors_test, AThrowingCallbackIsReportedAndTheOthersStillRun) {
  // An empty callable throws std::bad_function_call when the host runs it.
  auto empty = plx::storage::register_host_exit_callback(2, std::function<void()>{}, GetModuleHandleW(nullptr));
  ASSERT_NE(empty, nullptr);
  bool later_ran = false;
  auto later = plx::storage::register_host_exit_callback(1, [&] { later_ran = true; }, GetModuleHandleW(nullptr));
  ASSERT_NE(later, nullptr);

  plx::testing::report_recorder recorder;
  EXPECT_NO_THROW(plx::storage::callback_store::instance()->run_all());
  EXPECT_TRUE(later_ran);
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Exit callback throws exception!");
}

}  // namespace
