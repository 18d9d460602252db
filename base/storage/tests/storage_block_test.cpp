// Finding and creating the process-local storage block, in a program that exports counting allocation
// connectors, with test libraries as further modules of the process.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/storage/process_heap_allocator.h"
#include "base/storage/process_local_storage.h"
#include "base/storage/typed_values.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/gui/window_classes.h"
#include "tests/support/machine_fixture.h"

namespace {

std::atomic<int> connector_allocations{0};
std::atomic<int> connector_releases{0};

LPVOID WINAPI counting_allocate(HANDLE heap, DWORD flags, SIZE_T bytes) {
  ++connector_allocations;
  return HeapAlloc(heap, flags, bytes);
}

BOOL WINAPI counting_deallocate(HANDLE heap, DWORD flags, LPVOID memory) {
  ++connector_releases;
  return HeapFree(heap, flags, memory);
}

}  // namespace

PLX_EXPORT("plx_process_storage_allocate_connector", counting_allocate);
PLX_EXPORT("plx_process_storage_deallocate_connector", counting_deallocate);

namespace {

using namespace plx::storage;

struct class_lookup {
  BOOL found;
  DWORD error;
  void* published;
};

class_lookup look_up_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  const BOOL found = GetClassInfoExW(GetModuleHandleW(nullptr), process_storage_class_name, &window_class);
  return {found, found ? 0 : GetLastError(), reinterpret_cast<void*>(window_class.lpfnWndProc)};
}

class storage_block_test : public plx::testing::machine_test {};

TEST_F(storage_block_test, FirstUseCreatesRegistersAndFindsTheBlock) {
  const class_lookup before = look_up_class();
  if (before.found) GTEST_SKIP() << "an earlier test of this process created the block";
  EXPECT_EQ(before.error, ERROR_CLASS_DOES_NOT_EXIST);

  const int allocations = connector_allocations;
  process_local_storage& storage = get_process_local_storage();
  EXPECT_GT(connector_allocations, allocations);

  const class_lookup after = look_up_class();
  ASSERT_TRUE(after.found);
  EXPECT_EQ(after.published, &storage);
  EXPECT_EQ(storage.heap, GetProcessHeap());
  EXPECT_EQ(storage.root, nullptr);
  EXPECT_EQ(storage.count, 0u);
  EXPECT_EQ(storage.empty_value.value(), nullptr);
  EXPECT_FALSE(storage.empty_value.has_type_name());
  EXPECT_EQ(&get_process_local_storage(), &storage);
}

TEST_F(storage_block_test, EveryModuleOfTheProcessSharesOneBlock) {
  namespace fs = std::filesystem;
  const fs::path built(PLX_TEST_STORAGE_CLIENT);
  HMODULE clients[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string relative = "Test/Client" + std::to_string(i) + ".dll";
    const fs::path target = machine().host_c(relative);
    fs::create_directories(target.parent_path());
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
    const std::wstring windows_path = L"C:\\Test\\Client" + std::to_wstring(i) + L".dll";
    clients[i] = LoadLibraryW(windows_path.c_str());
    ASSERT_NE(clients[i], nullptr) << GetLastError();
  }
  using storage_fn = void* (*)();
  using write_fn = void (*)(const char*, std::uint32_t);
  using read_fn = std::uint32_t (*)(const char*);
  storage_fn storage_of[2];
  for (int i = 0; i < 2; ++i) {
    storage_of[i] =
        reinterpret_cast<storage_fn>(reinterpret_cast<void (*)()>(GetProcAddress(clients[i], "client_storage")));
    ASSERT_NE(storage_of[i], nullptr);
  }

  // Both modules look for the block at once (and create it, when this process has none yet).
  std::atomic<bool> go{false};
  void* seen[2] = {};
  std::thread racers[2];
  for (int i = 0; i < 2; ++i) {
    racers[i] = std::thread([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = storage_of[i]();
    });
  }
  go = true;
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &get_process_local_storage());
  EXPECT_EQ(look_up_class().published, seen[0]);

  // Values cross modules, and a client's blocks come through the main program's connectors.
  const auto client_write =
      reinterpret_cast<write_fn>(reinterpret_cast<void (*)()>(GetProcAddress(clients[0], "client_write")));
  const auto client_read =
      reinterpret_cast<read_fn>(reinterpret_cast<void (*)()>(GetProcAddress(clients[1], "client_read")));
  ASSERT_NE(client_write, nullptr);
  ASSERT_NE(client_read, nullptr);
  write_process_value<std::uint32_t>("storage_block_test.from_main", 11);
  EXPECT_EQ(client_read("storage_block_test.from_main"), 11u);
  const int allocations = connector_allocations;
  const int releases = connector_releases;
  client_write("storage_block_test.from_client", 22);
  client_write("storage_block_test.from_client", 23);
  EXPECT_GT(connector_allocations, allocations);
  EXPECT_GT(connector_releases, releases);  // the replaced block, freed by the client

  // The block and its values outlive the modules that wrote them.
  for (HMODULE client : clients) EXPECT_TRUE(FreeLibrary(client));
  EXPECT_EQ(GetModuleHandleW(L"Client0.dll"), nullptr);
  EXPECT_EQ(read_process_value<std::uint32_t>("storage_block_test.from_client"), 23u);
}

}  // namespace
