// Releasing object instances: the order of the unload event and of UnloadAll, destructors that look other
// instances up meanwhile, and the notifications sent before.
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/lifetime/exit_actions.h"
#include "tasks/quorvix/ring.h"
#include "tasks/quorvix/unload_event.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace qx = plx::quorvix;

std::mutex trace_lock;
std::vector<std::string> trace;

void note(const std::string& what) {
  std::lock_guard<std::mutex> guard(trace_lock);
  trace.push_back(what);
}

std::vector<std::string> noted() {
  std::lock_guard<std::mutex> guard(trace_lock);
  return trace;
}

template <int Tag>
struct IUnit {
  virtual ~IUnit() = default;
};
// Notes its name when it goes.
template <int Tag>
struct Traced final : IUnit<Tag> {
  explicit Traced(std::string name) : name(std::move(name)) {}
  ~Traced() override { note(name); }
  std::string name;
};

class Release : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    std::lock_guard<std::mutex> guard(trace_lock);
    trace.clear();
  }
  void TearDown() override {
    for (auto [event, id] : subscriptions_) notifications().Unsubscribe(event, id);
    core().UnloadAll();
    machine_test::TearDown();
  }
  static qx::ICore& core() { return *qx::Ring::Instance().Core(); }
  static qx::IFactories& factories() { return qx::Ring::Instance().Factories(); }
  static qx::INotifications& notifications() { return qx::Ring::Instance().Notifications(); }

  template <int Tag>
  static void register_traced(const std::string& name, std::uint32_t flags = qx::registered_flag,
                              qx::dependency_list list = {}) {
    qx::RegisterTypedFactory<IUnit<Tag>>(factories(), [name] { return new Traced<Tag>(name); }, flags,
                                         std::move(list));
  }
  void note_event(std::uint32_t event) {
    subscriptions_.emplace_back(event, notifications().Subscribe(event, [event] {
      note("event " + std::to_string(event));
    }));
  }
  static void run_unload_event() {
    plx::lifetime::impl::at_exit_actions::run_actions_down_to(qx::detail::UnloadEvent::longevity);
  }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> subscriptions_;
};

std::size_t position(const std::vector<std::string>& seen, const std::string& name) {
  return static_cast<std::size_t>(std::find(seen.begin(), seen.end(), name) - seen.begin());
}

// Every type and kind at once: x lists y, z lists x, w stands alone; a mock, a late one and a kept one.
void register_every_kind() {
  qx::RegisterTypedFactory<IUnit<3>>(qx::Ring::Instance().Factories(), [] { return new Traced<3>("z"); },
                                     qx::registered_flag, {typeid(IUnit<1>)});
  qx::RegisterTypedFactory<IUnit<1>>(qx::Ring::Instance().Factories(), [] { return new Traced<1>("x"); },
                                     qx::registered_flag, {typeid(IUnit<2>)});
  qx::RegisterTypedFactory<IUnit<2>>(qx::Ring::Instance().Factories(), [] { return new Traced<2>("y"); },
                                     qx::registered_flag);
  qx::RegisterTypedFactory<IUnit<4>>(qx::Ring::Instance().Factories(), [] { return new Traced<4>("w"); },
                                     qx::registered_flag);
  qx::RegisterTypedFactory<IUnit<5>>(qx::Ring::Instance().Factories(), [] { return new Traced<5>("late"); },
                                     qx::registered_flag | qx::late_unload);
  qx::RegisterTypedFactory<IUnit<6>>(qx::Ring::Instance().Factories(), [] { return new Traced<6>("kept"); },
                                     qx::registered_flag | qx::keep_until_unload_all);
  // Created in an order unlike the release order.
  qx::GetInstance<IUnit<5>>();
  qx::GetInstance<IUnit<3>>();
  qx::GetInstance<IUnit<6>>();
  qx::GetInstance<IUnit<1>>();
  qx::GetInstance<IUnit<4>>();
  qx::GetInstance<IUnit<2>>();
  qx::SetMock<IUnit<7>>(*qx::Ring::Instance().Core(), std::make_shared<Traced<7>>("mock"));
}

void expect_dependency_order(const std::vector<std::string>& seen) {
  EXPECT_LT(position(seen, "mock"), position(seen, "y")) << "mocks go before the ordinary instances";
  EXPECT_LT(position(seen, "y"), position(seen, "x")) << "x lists y";
  EXPECT_LT(position(seen, "x"), position(seen, "z")) << "z lists x";
  EXPECT_LT(position(seen, "w"), position(seen, "x")) << "instances without a list go first";
  EXPECT_LT(position(seen, "z"), position(seen, "late"));
}

TEST_F(Release, UnloadEventReleasesInDependencyOrderAndKeepsTheKeptInstances) {
  register_every_kind();
  note_event(qx::event_module_unload);
  run_unload_event();
  const std::vector<std::string> seen = noted();
  ASSERT_EQ(seen.size(), 7u) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.front(), "event 0");
  expect_dependency_order(seen);
  EXPECT_EQ(position(seen, "kept"), seen.size());
  EXPECT_TRUE(core().HasInstance(typeid(IUnit<6>)));
  EXPECT_FALSE(core().HasInstance(typeid(IUnit<1>)));

  // Afterwards requests create instances again, and UnloadAll takes the kept one too.
  EXPECT_NE(qx::GetInstance<IUnit<1>>(), nullptr);
  core().UnloadAll();
  const std::vector<std::string> after = noted();
  EXPECT_EQ(std::count(after.begin(), after.end(), "kept"), 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), "x"), 2);
}

TEST_F(Release, UnloadAllNotifiesThenReleasesEveryKind) {
  register_every_kind();
  note_event(qx::event_full_unload);
  note_event(qx::event_module_unload);
  core().UnloadAll();
  const std::vector<std::string> seen = noted();
  ASSERT_EQ(seen.size(), 8u) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.front(), "event 1");
  expect_dependency_order(seen);
  EXPECT_EQ(seen.back(), "kept") << "the kept instances go after the late ones";
}

// The driver selector uses the API wrapper, so the wrapper lists the selector: the selector goes first.
struct ISelector {
  virtual ~ISelector() = default;
};
struct IWrapper {
  virtual ~IWrapper() = default;
};
struct IIdle {
  virtual ~IIdle() = default;
};
struct Idle final : IIdle {};

std::string look_up(const std::function<void()>& lookup) {
  try {
    lookup();
    return "found";
  } catch (const std::exception& e) {
    return e.what();
  }
}

struct Selector final : ISelector {
  ~Selector() override {
    note("selector: wrapper " + look_up([] { qx::GetInstance<IWrapper>(); }));
    // Another thread's request meets the release and is refused instead of waiting for it.
    std::thread other([] { note("other thread: idle " + look_up([] { qx::GetInstance<IIdle>(); })); });
    other.join();
  }
};
struct Wrapper final : IWrapper {
  ~Wrapper() override { note("wrapper: selector " + look_up([] { qx::GetInstance<ISelector>(); })); }
};

TEST_F(Release, DestructorsThatLookInstancesUpDuringTheReleaseEndCleanly) {
  qx::RegisterTypedFactory<IWrapper>(factories(), [] { return new Wrapper; }, qx::registered_flag,
                                     {typeid(ISelector)});
  qx::RegisterTypedFactory<ISelector>(factories(), [] { return new Selector; }, qx::registered_flag);
  qx::RegisterTypedFactory<IIdle>(factories(), [] { return new Idle; }, qx::registered_flag);
  qx::GetInstance<IWrapper>();
  qx::GetInstance<ISelector>();

  // UnloadAll releases as the unload event does (which runs once per process).
  core().UnloadAll();
  const std::vector<std::string> expected{
      "selector: wrapper found",
      "other thread: idle Instances cannot be created while instances are released",
      "wrapper: selector Instances cannot be created while instances are released",
  };
  EXPECT_EQ(noted(), expected);
  EXPECT_FALSE(core().HasInstance(typeid(ISelector)));
  qx::RegisterTypedFactory<IIdle>(factories(), [] { return new Idle; }, qx::registered_flag);
  EXPECT_NE(qx::GetInstance<IIdle>(), nullptr) << "creation is refused only while the release runs";
}

TEST_F(Release, NotificationIdsStayUniqueAfterUnsubscriptions) {
  qx::detail::Notifications n;
  std::vector<std::uint32_t> called;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(n.Subscribe(5, [&called, i] { called.push_back(static_cast<std::uint32_t>(i)); }));
  }
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
  n.Unsubscribe(5, ids[0]);
  n.Unsubscribe(5, 42);  // unknown: nothing happens
  ids.push_back(n.Subscribe(5, [&called] { called.push_back(3); }));
  EXPECT_TRUE(ids[3] != ids[1] && ids[3] != ids[2]) << ids[3];
  n.Notify(5);
  n.Notify(6);  // no handlers
  EXPECT_EQ(called, (std::vector<std::uint32_t>{1, 2, 3})) << "three handlers, in the order of their ids";
}

}  // namespace
