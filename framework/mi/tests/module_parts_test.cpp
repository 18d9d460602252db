#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/mi/implementations.h"
#include "framework/mi/module_interface.h"
#include "framework/mi/module_wrapper.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace mi = plx::mi;

// A module that hands out versioned parts, checked with the module on the accessor's first use.
template <int Tag>
class IPart : public virtual mi::IExportable, public plx::InterfaceBase {
 public:
  static constexpr const char* type_name = Tag == 1 ? "plx::test::IFirstPart" : "plx::test::ISecondPart";
  static constexpr unsigned interface_version = Tag == 1 ? 15 : 10;
};

template <int Tag>
class part final : public mi::Exportable<IPart<Tag>> {
 public:
  part(unsigned interface, unsigned base) : interface_(interface), base_(base) {}
  unsigned InterfaceVersion() const override { return interface_; }
  unsigned BaseVersion() const override { return base_; }
  const char* ImplementationTypeName() const noexcept override { return "plx::test::impl::Part"; }

 private:
  unsigned interface_;
  unsigned base_;
};

class IPartsModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::test::IPartsModule";
  static constexpr unsigned interface_version = 16;
  virtual std::shared_ptr<IPart<1>> First() = 0;
  virtual std::shared_ptr<IPart<2>> Second() = 0;

  static void check_parts(IPartsModule& module) {
    mi::CheckPart(module.First());
    mi::CheckPart(module.Second());
  }
};

// What the parts report, chosen per test before the first Acquire.
unsigned first_version = 15, first_base = 2, second_version = 10;

class parts_module final : public mi::Module<IPartsModule> {
 public:
  unsigned InterfaceVersion() const override { return 16; }
  const char* ImplementationTypeName() const noexcept override { return "plx::test::impl::PartsModule"; }
  std::shared_ptr<IPart<1>> First() override { return std::make_shared<part<1>>(first_version, first_base); }
  std::shared_ptr<IPart<2>> Second() override { return std::make_shared<part<2>>(second_version, 2); }
};

struct config {
  static constexpr unsigned longevity = 201009;
};

std::shared_ptr<IPartsModule> create() { return mi::ModuleWrapper<parts_module, IPartsModule, config>::Acquire(); }
using access = mi::ModuleInterface<IPartsModule, &create>;

// The head line and the part's names: the rest of the text is the module lines of the mismatch test.
std::string mismatch(const plx::WrongIfcVersion& e) {
  std::string text = e.what();
  std::string out;
  for (const char* key : {"\tInterface: ", "\tImplementation: ", "\tVersion: "}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      out += text.substr(at + 1, text.find('\n', at) - at - 1) + ";";
    }
  }
  return out;
}

class ModuleParts : public plx::testing::machine_test {};

TEST_F(ModuleParts, EveryPartIsCheckedInOrderAndTheFirstFailureNamesItsPart) {
  struct row {
    unsigned first_version, first_base, second_version;
    std::string failure;  // empty: accepted
  };
  const row rows[] = {
      {15, 2, 9, "Interface: plx::test::ISecondPart;Implementation: plx::test::impl::Part;Version: 10;Version: 9;"},
      {14, 2, 9, "Interface: plx::test::IFirstPart;Implementation: plx::test::impl::Part;Version: 15;Version: 14;"},
      {15, 3, 9, "Interface: plx::InterfaceBase;Implementation: plx::test::impl::Part;Version: 2;Version: 3;"},
      {15, 2, 10, ""},
  };
  // The module exists once; the parts are made at each check, and a failed check runs again next time.
  for (const auto& r : rows) {
    first_version = r.first_version;
    first_base = r.first_base;
    second_version = r.second_version;
    try {
      EXPECT_NE(access().Acquire(), nullptr);
      EXPECT_EQ(r.failure, "");
    } catch (const plx::WrongIfcVersion& e) {
      EXPECT_EQ(mismatch(e), r.failure);
    }
  }
  // Once passed, the check is not repeated.
  second_version = 1;
  EXPECT_NE(access().Acquire(), nullptr);
}

TEST_F(ModuleParts, ExportedObjectsKeepTheCounterWordBalanced) {
  const auto before = mi::InstanceCounters();
  {
    auto object = std::make_shared<part<1>>(15, 2);
    EXPECT_EQ(mi::InstanceCounters() - before, std::uint64_t{1} << 32);
    auto module = std::make_unique<parts_module>();
    EXPECT_EQ(mi::InstanceCounters() - before, (std::uint64_t{2} << 32) | 1);
    mi::CheckModuleBaseVersion(*module);
    mi::CheckInterfaceBaseVersion(*object);
  }
  EXPECT_EQ(mi::InstanceCounters(), before);
  // The halves change together and never carry into each other.
  EXPECT_EQ(mi::AdjustInstanceCounters(-1, 1), before);
  const auto now = mi::InstanceCounters();
  EXPECT_EQ(static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(before) - 1u);
  EXPECT_EQ(now >> 32, (before >> 32) + 1);
  mi::AdjustInstanceCounters(1, -1);
  EXPECT_EQ(mi::InstanceCounters(), before);
}

}  // namespace
