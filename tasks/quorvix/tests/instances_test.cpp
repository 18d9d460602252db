// The object-instance framework's registrations, requests and mocks, through the module's ring.
#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tasks/quorvix/ring.h"
#include "tasks/quorvix/single.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace qx = plx::quorvix;

std::atomic<int> constructed{0};
std::atomic<int> destroyed{0};

struct IClock {
  virtual ~IClock() = default;
  virtual int Now() = 0;
};

// Something before the interface, so that the interface pointer differs from the object's address.
struct padding {
  virtual ~padding() = default;
  long long filler = 7;
};

struct RealClock final : padding, IClock {
  RealClock() { ++constructed; }
  ~RealClock() override { ++destroyed; }
  int Now() override { return 1; }
};

struct MockClock final : IClock {
  int Now() override { return 99; }
};

template <int Tag>
struct IUnit {
  virtual ~IUnit() = default;
};
template <int Tag>
struct Unit final : IUnit<Tag> {
  Unit() { ++constructed; }
  ~Unit() override { ++destroyed; }
};

class Instances : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    constructed = 0;
    destroyed = 0;
  }
  void TearDown() override {
    core().UnloadAll();
    machine_test::TearDown();
  }
  static qx::ICore& core() { return *qx::Ring::Instance().Core(); }
  static qx::IFactories& factories() { return qx::Ring::Instance().Factories(); }

  template <class I, class Impl>
  static void register_unit(std::uint32_t flags = qx::registered_flag, qx::dependency_list list = {}) {
    qx::RegisterTypedFactory<I>(factories(), [] { return new Impl; }, flags, std::move(list));
  }
};

std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

TEST_F(Instances, FirstRequestCreatesAndKeepsTheInstanceConvertedToItsInterface) {
  register_unit<IClock, RealClock>();
  EXPECT_FALSE(core().HasInstance(typeid(IClock)));
  const std::shared_ptr<IClock> first = qx::GetInstance<IClock>();
  EXPECT_EQ(first->Now(), 1) << "the stored pointer is the interface's, not the object's address";
  EXPECT_EQ(qx::GetInstance<IClock>(), first);
  EXPECT_TRUE(core().HasInstance(typeid(IClock)));
  EXPECT_EQ(constructed, 1);

  // Not kept: a new instance on every request, none stored.
  register_unit<IUnit<1>, Unit<1>>(qx::registered_flag | qx::not_kept);
  EXPECT_NE(qx::GetInstance<IUnit<1>>(), qx::GetInstance<IUnit<1>>());
  EXPECT_FALSE(core().HasInstance(typeid(IUnit<1>)));
  EXPECT_EQ(constructed, 3);
  EXPECT_EQ(destroyed, 2);

  // Created by the registration itself.
  register_unit<IUnit<2>, Unit<2>>(qx::registered_flag | qx::create_on_registration);
  EXPECT_TRUE(core().HasInstance(typeid(IUnit<2>)));
  EXPECT_EQ(constructed, 4);
}

TEST_F(Instances, CreatorsRunWithoutALockAndMayRequestOtherInstances) {
  register_unit<IUnit<1>, Unit<1>>();
  std::shared_ptr<IUnit<1>> seen_by_creator;
  qx::RegisterTypedFactory<IClock>(
      factories(),
      [&] {
        seen_by_creator = qx::GetInstance<IUnit<1>>();
        return new RealClock;
      },
      qx::registered_flag);
  qx::GetInstance<IClock>();
  EXPECT_EQ(seen_by_creator, qx::GetInstance<IUnit<1>>());
}

TEST_F(Instances, TwoFirstRequestsAtOnceGetTheInstanceStoredFirst) {
  std::latch both_creating(2);
  qx::RegisterTypedFactory<IClock>(
      factories(),
      [&] {
        both_creating.arrive_and_wait();  // neither creation is stored before both ran
        return new RealClock;
      },
      qx::registered_flag);
  std::shared_ptr<IClock> seen[2];
  std::thread a([&] { seen[0] = qx::GetInstance<IClock>(); });
  std::thread b([&] { seen[1] = qx::GetInstance<IClock>(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(constructed, 2);
  EXPECT_EQ(destroyed, 1) << "the instance that came second was dropped";
}

TEST_F(Instances, CreatorFailureReachesTheRequester) {
  qx::RegisterTypedFactory<IClock>(
      factories(), []() -> IClock* { throw std::runtime_error("no clock today"); }, qx::registered_flag);
  EXPECT_EQ(message_of([] { qx::GetInstance<IClock>(); }), "no clock today");
  EXPECT_FALSE(core().HasInstance(typeid(IClock)));

  // A creator that gives nothing: the typed accessor reports it.
  qx::RegisterTypedFactory<IUnit<1>>(factories(), []() -> IUnit<1>* { return nullptr; }, qx::registered_flag);
  EXPECT_EQ(message_of([] { qx::GetInstance<IUnit<1>>(); }), "Instance cannot be found");
}

TEST_F(Instances, RefusedRegistrations) {
  register_unit<IUnit<1>, Unit<1>>(qx::registered_flag, {typeid(IUnit<2>)});
  register_unit<IUnit<3>, Unit<3>>(qx::registered_flag, {typeid(IUnit<4>)});
  register_unit<IUnit<4>, Unit<4>>(qx::registered_flag, {typeid(IUnit<5>)});
  struct row {
    const char* name;
    std::function<void()> registration;
    const char* message;
  };
  const row rows[] = {
      {"twice", [] { register_unit<IUnit<1>, Unit<1>>(); }, "Factory for the given type is already registered"},
      {"a cycle of two", [] { register_unit<IUnit<2>, Unit<2>>(qx::registered_flag, {typeid(IUnit<1>)}); },
       "Dependencies would cause a cyclic dependency of objects instances"},
      {"a cycle of three", [] { register_unit<IUnit<5>, Unit<5>>(qx::registered_flag, {typeid(IUnit<3>)}); },
       "Dependencies would cause a cyclic dependency of objects instances"},
      {"a list for a late-unload instance",
       [] { register_unit<IUnit<6>, Unit<6>>(qx::registered_flag | qx::late_unload, {typeid(IUnit<1>)}); },
       "Dependencies for late unload instances are not supported"},
      {"no factory", [] { qx::GetInstance<IUnit<7>>(); }, "No factory registered for this type!"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(message_of(r.registration), r.message);
  }
  // The refused ones left nothing behind: the types register once their lists are sound.
  register_unit<IUnit<2>, Unit<2>>();
  register_unit<IUnit<5>, Unit<5>>(qx::registered_flag, {typeid(IUnit<6>)});
  register_unit<IUnit<6>, Unit<6>>(qx::registered_flag | qx::late_unload);
  EXPECT_NE(qx::GetInstance<IUnit<6>>(), nullptr);
}

TEST_F(Instances, MockReplacesTheRegisteredFactoryUntilCleared) {
  register_unit<IClock, RealClock>();
  std::shared_ptr<IClock> real = qx::GetInstance<IClock>();

  qx::SetMock<IClock>(core(), std::make_shared<MockClock>());
  EXPECT_EQ(qx::GetInstance<IClock>()->Now(), 99);
  core().ClearMocks();
  EXPECT_EQ(qx::GetInstance<IClock>(), real);
  real.reset();

  // A mock before any instance: the factory never runs; a mock the framework does not own is not freed.
  register_unit<IUnit<1>, Unit<1>>();
  Unit<1> on_stack;
  core().SetMock(typeid(IUnit<1>), static_cast<void*>(static_cast<IUnit<1>*>(&on_stack)));
  EXPECT_EQ(qx::GetInstance<IUnit<1>>().get(), &on_stack);
  core().UnloadAll();
  EXPECT_EQ(constructed, 2) << "the real clock and the unit on the stack";
  EXPECT_EQ(destroyed, 1) << "only the real clock";
}

TEST_F(Instances, BuiltInSettingsStayThroughUnloadAll) {
  const std::shared_ptr<qx::ISettings> settings = qx::GetInstance<qx::ISettings>();
  settings->SetFlags(0x6);
  settings->ClearFlags(0x2);
  EXPECT_EQ(settings->GetFlags(), 0x4u);
  register_unit<IClock, RealClock>();
  core().UnloadAll();
  EXPECT_EQ(message_of([] { qx::GetInstance<IClock>(); }), "No factory registered for this type!");
  EXPECT_EQ(qx::GetInstance<qx::ISettings>()->GetFlags(), 0u) << "a new settings object after the full unload";
}

struct ITool {
  virtual ~ITool() = default;
};
struct Tool final : qx::Single<ITool, Tool> {};

TEST_F(Instances, SingleRefusesASecondConstructionUnlessTheSettingsAllowIt) {
  qx::RegisterTypedFactory<ITool>(factories(), [] { return new Tool; }, qx::registered_flag);
  Tool before_any_instance;
  qx::GetInstance<ITool>();
  EXPECT_EQ(message_of([] { Tool second; }), "The singleton is meant to get constructed only once");
  qx::GetInstance<qx::ISettings>()->SetFlags(qx::settings_allow_repeated_single);
  EXPECT_EQ(message_of([] { Tool second; }), "no exception");
}

TEST_F(Instances, CoreConstructionNeedsItsPartsAndTheUnloadEventToItself) {
  auto factories = std::make_shared<qx::detail::Factories>();
  auto notifications = std::make_shared<qx::detail::Notifications>();
  EXPECT_EQ(message_of([&] { qx::detail::Core(nullptr, notifications); }), "Factories instance cannot be null");
  EXPECT_EQ(message_of([&] { qx::detail::Core(factories, nullptr); }), "Notifications instance cannot be null");
  core();  // the ring's core listens to the unload event
  EXPECT_EQ(message_of([&] { qx::detail::Core(factories, notifications); }),
            "UnloadEvent listener is already registered. Please unregister first.");
}

}  // namespace
