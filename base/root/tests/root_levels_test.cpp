// The reference-counted levels of the root library: who starts whom, what the last release stops, and
// what the starts set up on the way.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/root/brand.h"
#include "base/root/locks.h"
#include "base/root/root_init.h"
#include "base/root/root_state.h"
#include "platform/services/devices/devices.h"
#include "platform/machine/environment/environment.h"
#include "platform/memory/memory.h"
#include "tests/support/machine_fixture.h"

namespace plx::root {
namespace {

struct counts {
  LONG core, dynamic, base, os;
  bool operator==(const counts&) const = default;
};
std::ostream& operator<<(std::ostream& o, const counts& c) {
  return o << "{core " << c.core << ", dynamic " << c.dynamic << ", base " << c.base << ", os " << c.os << "}";
}
counts current() {
  return {CoreReferenceCount(), DynamicImportsReferenceCount(), BaseLibraryReferenceCount(), OsLayerReferenceCount()};
}

class RootLevels : public testing::machine_test {
 protected:
  void TearDown() override {
    // Whatever a test left running is stopped, so that the next one starts from nothing.
    while (OsLayerReferenceCount() > 0) ReleaseOsLayer();
    while (BaseLibraryReferenceCount() > 0) InitBaseLibrary(0);
    while (DynamicImportsReferenceCount() > 0) ReleaseDynamicImports();
    while (CoreReferenceCount() > 0) InitCore(0);
    testing::machine_test::TearDown();
  }
};

TEST_F(RootLevels, OsLayerAloneStartsEveryLevelAndItsLastReleaseStopsThem) {
  ASSERT_EQ(InitOsLayer(1), 0u);
  EXPECT_EQ(current(), (counts{1, 1, 1, 1}));
  EXPECT_NE(SharedLock(), nullptr);
  ASSERT_EQ(InitOsLayer(1), 0u);
  EXPECT_EQ(current(), (counts{1, 1, 1, 2})) << "a second start only references";
  EXPECT_EQ(ReleaseOsLayer(), 0u);
  EXPECT_EQ(current(), (counts{1, 1, 1, 1}));
  EXPECT_EQ(ReleaseOsLayer(), 0u);
  EXPECT_EQ(current(), (counts{0, 0, 0, 0}));
  EXPECT_EQ(SharedLock(), nullptr);
}

TEST_F(RootLevels, TheEngineOrderStartsAndStopsCleanly) {
  ASSERT_EQ(InitCore(1), 0u);
  ASSERT_EQ(InitBaseLibrary(1), 0u);
  ASSERT_EQ(InitOsLayer(4), 0u);
  ASSERT_EQ(InitDynamicImports(0), 0u);
  EXPECT_EQ(current(), (counts{2, 2, 1, 1})) << "the base library references the core once";
  ReleaseDynamicImports();
  ReleaseOsLayer();
  EXPECT_EQ(current(), (counts{2, 0, 1, 0}));
  InitBaseLibrary(0);
  InitCore(0);
  EXPECT_EQ(current(), (counts{0, 0, 0, 0}));
}

TEST_F(RootLevels, DynamicImportsAloneLeaveTheCoreWithOneReference) {
  ASSERT_EQ(InitDynamicImports(1), 0u);
  EXPECT_EQ(current(), (counts{1, 1, 0, 0}));
  ReleaseDynamicImports();
  EXPECT_EQ(current(), (counts{1, 0, 0, 0}));
  InitCore(0);
  EXPECT_EQ(current(), (counts{0, 0, 0, 0}));
}

TEST_F(RootLevels, StoppingALowerLevelStopsWhatStandsOnIt) {
  ASSERT_EQ(InitCore(1), 0u);
  ASSERT_EQ(InitDynamicImports(1), 0u);
  ASSERT_EQ(InitDynamicImports(1), 0u);
  InitCore(0);
  EXPECT_EQ(current(), (counts{0, 0, 0, 0}));

  ASSERT_EQ(InitBaseLibrary(1), 0u);
  ASSERT_EQ(InitOsLayer(1), 0u);
  ASSERT_EQ(InitOsLayer(1), 0u);
  InitBaseLibrary(0);
  EXPECT_EQ(current(), (counts{0, 0, 0, 0}));
}

TEST_F(RootLevels, TwoStartsAndOneReleaseLeaveEachLevelRunning) {
  struct level {
    const char* name;
    DWORD (*start)();
    void (*release)();
    LONG (*count)();
  } levels[] = {
      {"core", [] { return InitCore(1); }, [] { InitCore(0); }, CoreReferenceCount},
      {"dynamic imports", [] { return InitDynamicImports(1); }, [] { ReleaseDynamicImports(); },
       DynamicImportsReferenceCount},
      {"base library", [] { return InitBaseLibrary(1); }, [] { InitBaseLibrary(0); }, BaseLibraryReferenceCount},
      {"os layer", [] { return InitOsLayer(1); }, [] { ReleaseOsLayer(); }, OsLayerReferenceCount},
  };
  for (const auto& l : levels) {
    ASSERT_EQ(l.start(), 0u) << l.name;
    ASSERT_EQ(l.start(), 0u) << l.name;
    l.release();
    EXPECT_EQ(l.count(), 1) << l.name;
    l.release();
    EXPECT_EQ(l.count(), 0) << l.name;
    l.release();  // a release without a start
    EXPECT_EQ(l.count(), 0) << l.name;
    TearDown();
    SetUp();
  }
}

TEST_F(RootLevels, ReleasesWithoutStartDoNothing) {
  EXPECT_EQ(ReleaseOsLayer(), 0u);
  EXPECT_EQ(ReleaseDynamicImports(), 0u);
  EXPECT_EQ(InitBaseLibrary(0), 0u);
  EXPECT_EQ(InitCore(0), 0u);
  EXPECT_EQ(current(), (counts{0, 0, 0, 0}));
  ASSERT_EQ(InitCore(1), 0u);
  EXPECT_EQ(ReleaseDynamicImports(), 0u);
  EXPECT_EQ(current(), (counts{1, 0, 0, 0}));
}

TEST_F(RootLevels, OtherModesOfCoreAndBaseLibraryChangeNothing) {
  for (int mode : {2, 3, -1}) {
    EXPECT_EQ(InitCore(mode), 0u);
    EXPECT_EQ(InitBaseLibrary(mode), 0u);
    EXPECT_EQ(current(), (counts{0, 0, 0, 0})) << mode;
  }
  ASSERT_EQ(InitBaseLibrary(1), 0u);
  for (int mode : {2, 3}) {
    EXPECT_EQ(InitCore(mode), 0u);
    EXPECT_EQ(InitBaseLibrary(mode), 0u);
  }
  EXPECT_EQ(current(), (counts{1, 0, 1, 0}));
}

std::wstring environment(const wchar_t* name) {
  wchar_t value[512];
  const DWORD n = GetEnvironmentVariableW(name, value, 512);
  return n == 0 || n >= 512 ? std::wstring() : std::wstring(value, n);
}

TEST_F(RootLevels, MissingOrUnexpandedSystemRootIsRepaired) {
  for (const wchar_t* broken : {static_cast<const wchar_t*>(nullptr), L"%WINDIR_UNSET%", L""}) {
    SetEnvironmentVariableW(L"SystemRoot", broken);
    ASSERT_EQ(InitOsLayer(1), 0u);
    EXPECT_EQ(environment(L"SystemRoot"), L"C:\\Windows");
    ReleaseOsLayer();
  }
  SetEnvironmentVariableW(L"SystemRoot", L"D:\\Win");
  ASSERT_EQ(InitOsLayer(1), 0u);
  EXPECT_EQ(environment(L"SystemRoot"), L"D:\\Win") << "a set variable stays as it is";
}

TEST_F(RootLevels, ModeBitZeroOpensNoDeviceAndLeavesTheLocale) {
  auto device = std::make_shared<platform::scripted_device>();
  platform::register_device(L"plxSP", device);
  std::setlocale(LC_ALL, "C");
  ::setenv("LC_ALL", "C.utf8", 1);  // the user default the runtime would switch to

  ASSERT_EQ(InitDynamicImports(1), 0u);
  EXPECT_EQ(SelfProtectionDevice(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(device->opens(), 0);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  ReleaseDynamicImports();

  ASSERT_EQ(InitDynamicImports(0), 0u);
  EXPECT_NE(SelfProtectionDevice(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(device->opens(), 1);
  EXPECT_STRNE(std::setlocale(LC_ALL, nullptr), "C");
  ReleaseDynamicImports();
  EXPECT_EQ(SelfProtectionDevice(), INVALID_HANDLE_VALUE) << "the last release closes the device";

  std::setlocale(LC_ALL, "C");
  ::unsetenv("LC_ALL");
  platform::unregister_device(L"plxSP");
}

TEST_F(RootLevels, TheDeviceNameCarriesTheBrandPrefix) {
  ::setenv("DORAD_IMAGE_PATH", "C:\\Tools\\xalsetup.exe", 1);
  detail::forget_brand();
  auto device = std::make_shared<platform::scripted_device>();
  platform::register_device(L"xalSP", device);
  ASSERT_EQ(InitDynamicImports(0), 0u);
  EXPECT_EQ(std::wstring(ProductRegistryRoot()), L"Software\\Xal\\Vavovorav");
  EXPECT_EQ(device->opens(), 1);
  EXPECT_NE(SelfProtectionDevice(), INVALID_HANDLE_VALUE);
  ReleaseDynamicImports();
  platform::unregister_device(L"xalSP");
  ::unsetenv("DORAD_IMAGE_PATH");
  detail::forget_brand();
  std::setlocale(LC_ALL, "C");
}

TEST_F(RootLevels, WithoutTheDeviceTheStartStillSucceeds) {
  ASSERT_EQ(InitDynamicImports(0), 0u);
  EXPECT_EQ(SelfProtectionDevice(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(DefaultSecurityAttributes.nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(DefaultSecurityAttributes.bInheritHandle);
  std::setlocale(LC_ALL, "C");
}

TEST(MappingParameters, FollowTheAllocationGranularity) {
  struct row {
    DWORD granularity, mask, power, window, read_unit;
  } rows[] = {
      {0x10000, 0xFFFF0000, ~0u, 0x3C0000, 0x20000},
      {0x1000, 0xFFFFF000, ~0u, 0x3C000, 0x2000},
      {3000, 0, 0, 180000, 6000},
      {0x3333333, 0, 0, 0xBFFFFFF4, 0x6666666},
      {0x3333334, 0, 0, 0xC0000000, 0x6666668},
      {0x4000000, 0xFC000000, ~0u, 0xC0000000, 0x8000000},
      {0x80000000, 0x80000000, ~0u, 0xC0000000, 0},
  };
  for (const auto& r : rows) {
    const auto p = compute_mapping_parameters(r.granularity);
    EXPECT_EQ(p.granularity, r.granularity);
    EXPECT_EQ(p.alignment_mask, r.mask) << std::hex << r.granularity;
    EXPECT_EQ(p.power_of_two, r.power) << std::hex << r.granularity;
    EXPECT_EQ(p.window, r.window) << std::hex << r.granularity;
    EXPECT_EQ(p.read_unit, r.read_unit) << std::hex << r.granularity;
  }
}

TEST_F(RootLevels, BaseLibraryPublishesTheMachinesMappingParameters) {
  MappingParameters = {};
  ASSERT_EQ(InitBaseLibrary(1), 0u);
  EXPECT_EQ(MappingParameters.granularity, SystemFacts.allocation_granularity);
  EXPECT_NE(MappingParameters.granularity, 0u);
  EXPECT_EQ(MappingParameters.read_unit, 2 * SystemFacts.allocation_granularity);
}

TEST_F(RootLevels, AllocationHooksCheckTheirArguments) {
  ASSERT_EQ(InitCore(1), 0u);
  const auto& h = AllocationHooks;
  ASSERT_NE(h.allocate, nullptr);
  void* block = h.allocate(100);
  ASSERT_NE(block, nullptr);
  h.free(block);

  EXPECT_EQ(h.virtual_allocate(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), 87u);
  void* base = nullptr;
  EXPECT_EQ(h.virtual_allocate(&base, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), 87u);
  ASSERT_EQ(h.virtual_allocate(&base, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), 0u);
  ASSERT_NE(base, nullptr);
  static_cast<char*>(base)[8191] = 1;
  EXPECT_EQ(h.virtual_free(nullptr, 0, MEM_RELEASE), 87u);
  EXPECT_EQ(h.virtual_free(base, 8192, MEM_RELEASE), 0u) << "a release passes size 0 on";

  EXPECT_EQ(h.invoke_handler(nullptr), 160u);
  handler_record empty{nullptr, nullptr};
  EXPECT_EQ(h.invoke_handler(&empty), 160u);
  int calls = 0;
  handler_record record{[](void* user) -> DWORD {
                          ++*static_cast<int*>(user);
                          return 1234;
                        },
                        &calls};
  EXPECT_EQ(h.invoke_handler(&record), 1234u);
  EXPECT_EQ(calls, 1);
}

TEST(CLockCS, IsARecursiveLock) {
  CLock* lock = new CLockCS();
  EXPECT_EQ(lock->lock(), 0u);
  EXPECT_EQ(lock->lock(), 0u);
  EXPECT_EQ(lock->unlock(), 0u);
  EXPECT_EQ(lock->unlock(), 0u);
  lock->destroy(true);
}

}  // namespace
}  // namespace plx::root
