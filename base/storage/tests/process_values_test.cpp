// The named values of the process-local storage, in a program that exports no host connectors: every block
// comes straight from the process heap.
#include "base/storage/process_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/storage/created_marker.h"
#include "base/storage/host_exit_callbacks.h"
#include "base/storage/process_heap_allocator.h"
#include "base/storage/process_local_storage.h"
#include "base/storage/typed_values.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::storage;

class process_values_test : public plx::testing::machine_test {
 protected:
  // A name no other test of this process uses.
  std::string unique(const char* stem) const {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + stem;
  }

  static std::uint32_t node_count() {
    storage_lock lock;
    return lock.storage().count;
  }
};

bool from_process_heap(const void* block) { return HeapSize(GetProcessHeap(), 0, block) != static_cast<SIZE_T>(-1); }

TEST_F(process_values_test, WithoutHostConnectorsTheProcessHeapServes) {
  EXPECT_EQ(host_connectors().allocate, nullptr);
  EXPECT_EQ(host_connectors().deallocate, nullptr);
  process_local_storage& storage = get_process_local_storage();
  EXPECT_TRUE(from_process_heap(&storage));
  EXPECT_EQ(storage.heap, GetProcessHeap());

  const std::string name = unique("value");
  write_process_value<std::uint32_t>(name.c_str(), 77);
  storage_lock lock;
  const ProcessValue& found = FindProcessValue(name.c_str(), type_name_v<std::uint32_t>);
  EXPECT_TRUE(from_process_heap(found.value()));
  // Any module may free a storage block with the heap directly.
  void* block = ProcessHeapAllocator().Allocate(16);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
  EXPECT_THROW(ProcessHeapAllocator().Allocate(0xFFFFFFFFu), std::bad_alloc);
}

TEST_F(process_values_test, FindMatchesNameAndTypeName) {
  const std::string flag = unique("flag");
  SetProcessFlag(flag.c_str(), true);

  storage_lock lock;
  const ProcessValue& stored = FindProcessValue(flag.c_str(), "bool");
  ASSERT_TRUE(stored.has_type_name());
  EXPECT_STREQ(stored.type_name(), "bool");
  EXPECT_EQ(stored.type_name_length(), 4u);
  EXPECT_TRUE(*static_cast<const bool*>(stored.value()));

  EXPECT_THROW(FindProcessValue(flag.c_str(), "unsigned long"), std::bad_cast);
  // Names are byte strings: another letter case is another name, absent here.
  std::string upper = flag;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const std::string& absent : {unique("never stored"), upper}) {
    for (const char* type : {"bool", "unsigned long", ""}) {
      const ProcessValue& found = FindProcessValue(absent.c_str(), type);
      EXPECT_EQ(&found, &lock.storage().empty_value) << absent << " as " << type;
      EXPECT_FALSE(found.has_type_name());
      EXPECT_EQ(found.value(), nullptr);
    }
  }
}

TEST_F(process_values_test, StoringANameTwiceKeepsOneNodeAndReturnsThePreviousValue) {
  const std::string name = unique("twice");
  const ProcessHeapAllocator allocator;
  auto* first = static_cast<std::uint32_t*>(allocator.Allocate(sizeof(std::uint32_t)));
  auto* second = static_cast<std::uint32_t*>(allocator.Allocate(sizeof(std::uint32_t)));
  *first = 1;
  *second = 2;

  storage_lock lock;
  const std::uint32_t before = lock.storage().count;
  ProcessValue previous = StoreProcessValue(name.c_str(), ProcessValue(first, "unsigned long"));
  EXPECT_FALSE(previous.has_type_name());
  EXPECT_EQ(lock.storage().count, before + 1);

  previous = StoreProcessValue(name.c_str(), ProcessValue(second, "unsigned long"));
  EXPECT_EQ(lock.storage().count, before + 1);
  ASSERT_TRUE(previous.has_type_name());
  EXPECT_STREQ(previous.type_name(), "unsigned long");
  EXPECT_EQ(previous.value(), first);
  allocator.Free(previous.value());
  EXPECT_EQ(FindProcessValue(name.c_str(), "unsigned long").value(), second);

  // Another type under the same name changes nothing.
  bool other = true;
  EXPECT_THROW(StoreProcessValue(name.c_str(), ProcessValue(&other, "bool")), std::bad_cast);
  EXPECT_EQ(lock.storage().count, before + 1);
  EXPECT_EQ(FindProcessValue(name.c_str(), "unsigned long").value(), second);
}

TEST_F(process_values_test, TypedReadsAndWrites) {
  const std::string index = unique("TlsIndex");
  EXPECT_EQ(read_process_value<std::uint32_t>(index.c_str()), std::nullopt);
  write_process_value<std::uint32_t>(index.c_str(), 5);
  write_process_value<std::uint32_t>(index.c_str(), 9);
  EXPECT_EQ(read_process_value<std::uint32_t>(index.c_str()), 9u);
  EXPECT_THROW(read_process_value<bool>(index.c_str()), std::bad_cast);
  EXPECT_THROW(write_process_value<bool>(index.c_str(), true), std::bad_cast);
  EXPECT_EQ(read_process_value<std::uint32_t>(index.c_str()), 9u);

  const std::string marker = make_created_marker_name("dorad_test", unique("plx::log::detail::ILogModule"));
  EXPECT_EQ(marker, "dorad_test_" + unique("plx::log::detail::ILogModule") + "_created");
  bool created = true;
  SetProcessFlag(marker.c_str(), created);
  created = false;
  SetProcessFlag(marker.c_str(), created);
  EXPECT_EQ(read_process_value<bool>(marker.c_str()), false);
}

// Walks a subtree, checking links, order, heights and balance; returns its height.
int check_subtree(const process_value_node* node, const process_value_node* parent, std::vector<std::string>& names) {
  if (!node) return 0;
  EXPECT_EQ(node->parent, parent);
  const int left = check_subtree(node->left, node, names);
  names.emplace_back(node->name);
  const int right = check_subtree(node->right, node, names);
  EXPECT_LE(std::abs(left - right), 1) << node->name;
  EXPECT_EQ(node->height, 1 + std::max(left, right)) << node->name;
  return node->height;
}

TEST_F(process_values_test, TreeStaysBalancedUnderManyInserts) {
  // Ascending, descending and interleaved names: each order forces its own rotations.
  const int per_order = 700;
  for (int i = 0; i < per_order; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s.up.%05d", unique("").c_str(), i);
    SetProcessFlag(name, true);
    std::snprintf(name, sizeof(name), "%s.down.%05d", unique("").c_str(), per_order - i);
    SetProcessFlag(name, true);
    std::snprintf(name, sizeof(name), "%s.mix.%05d", unique("").c_str(), (i * 7919) % per_order);
    SetProcessFlag(name, true);
  }
  storage_lock lock;
  std::vector<std::string> names;
  const int height = check_subtree(lock.storage().root, nullptr, names);
  EXPECT_EQ(names.size(), lock.storage().count);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_LE(height, 1.45 * std::log2(static_cast<double>(names.size()) + 2));
}

TEST_F(process_values_test, HostWithoutExitConnectorRefusesRegistration) {
  bool ran = false;
  try {
    register_host_exit_callback(
        5, [&] { ran = true; }, GetModuleHandleW(nullptr));
    FAIL() << "registered without a host connector";
  } catch (const exit_callback_not_found_exception& e) {
    EXPECT_STREQ(e.what(), "onexit_register_connector_dorad_2 export not found");
  }
  EXPECT_FALSE(ran);
}

}  // namespace
