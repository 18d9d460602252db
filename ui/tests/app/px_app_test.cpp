// The application base in-process: the behaviours of its start-up and the lookup by exact name (a factory's
// instance per element), the deferred-work default that never runs, and logging into the GUI loggers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/accessibility/pxbehav_iaccessible.h"
#include "ui/app/px_app.h"
#include "ui/behaviors/access_keys.h"
#include "ui/behaviors/px_behav.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

using plx::ui::logs::GuiLogRecord;

// Makes a new behaviour for every element it is asked about, and keeps them.
class factory_behaviour : public htmlayout::behavior {
 public:
  factory_behaviour() : htmlayout::behavior(HANDLE_BEHAVIOR_EVENT, "test_factory") {}
  htmlayout::event_handler* instance(HELEMENT) override {
    made.push_back(std::make_unique<PxBehav>("test_instance", HANDLE_BEHAVIOR_EVENT));
    return made.back().get();
  }
  std::vector<std::unique_ptr<PxBehav>> made;
};

class PxAppTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::ui_testing::install_ui_modules(machine());
    app_ = std::make_unique<PxApp>();
    ASSERT_TRUE(app_->InitInstance());
  }
  void TearDown() override {
    for (HELEMENT e : elements_) HTMLayout_UnuseElement(e);
    if (app_) app_->ExitInstance();
    app_.reset();
    machine_test::TearDown();
  }
  HELEMENT new_element() {
    HELEMENT e = nullptr;
    EXPECT_EQ(HTMLayoutCreateElement("div", nullptr, &e), HL_OK);
    elements_.push_back(e);
    return e;
  }

  std::unique_ptr<PxApp> app_;
  std::vector<HELEMENT> elements_;
};

TEST_F(PxAppTest, FindBehaviourTakesTheExactNameAndAsksForTheElementsInstance) {
  auto owned = std::make_unique<factory_behaviour>();
  factory_behaviour* factory = owned.get();
  app_->AddBehaviour(std::move(owned));
  const HELEMENT first = new_element();
  const HELEMENT second = new_element();

  // Without an element the behaviour itself; with one, what it gives for that element.
  EXPECT_EQ(app_->FindBehaviour("test_factory"), factory);
  htmlayout::event_handler* for_first = app_->FindBehaviour("test_factory", first);
  htmlayout::event_handler* for_second = app_->FindBehaviour("test_factory", second);
  ASSERT_EQ(factory->made.size(), 2u);
  EXPECT_EQ(for_first, factory->made[0].get());
  EXPECT_EQ(for_second, factory->made[1].get());

  // The start-up's behaviours: the hints serve every element themselves; the accessibility factory makes a
  // behaviour of its own for each element (the root's also takes the behaviour events).
  htmlayout::event_handler* hints = app_->FindBehaviour("accesskeys");
  ASSERT_NE(hints, nullptr);
  EXPECT_NE(dynamic_cast<accesskeys*>(hints), nullptr);
  EXPECT_EQ(hints->subscription(), 0x52u);
  EXPECT_EQ(app_->FindBehaviour("accesskeys", first), hints);
  htmlayout::event_handler* accessibility = app_->FindBehaviour("PxBehav_IAccFactory");
  ASSERT_NE(accessibility, nullptr);
  EXPECT_EQ(accessibility->subscription(), 0x105u);
  std::unique_ptr<htmlayout::event_handler> made_first(app_->FindBehaviour("PxBehav_IAccFactory", first));
  std::unique_ptr<htmlayout::event_handler> made_second(app_->FindBehaviour("PxBehav_IAccFactory", second));
  ASSERT_NE(dynamic_cast<PxBehav_IAccessible*>(made_first.get()), nullptr);
  ASSERT_NE(dynamic_cast<PxBehav_IAccessible*>(made_second.get()), nullptr);
  EXPECT_NE(made_first.get(), made_second.get());
  EXPECT_EQ(made_first->subscription(), 0x104u) << "an element without a parent is a root";
  EXPECT_EQ(htmlayout::behavior::find("PxBehav_IAccessible"), made_second.get()) << "on the chain while it lives";
  made_second.reset();
  EXPECT_EQ(htmlayout::behavior::find("PxBehav_IAccessible"), made_first.get());
  made_first.reset();
  EXPECT_EQ(htmlayout::behavior::find("PxBehav_IAccessible"), nullptr);

  for (const char* unknown : {"AccessKeys", "accesskeys ", "test_instance", "", "nothing"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(app_->FindBehaviour(unknown), nullptr);
    EXPECT_EQ(app_->FindBehaviour(unknown, first), nullptr);
  }
  EXPECT_EQ(app_->FindBehaviour(nullptr), nullptr);
}

TEST_F(PxAppTest, TheShutDownDeletesTheBehavioursAndTakesThemOffTheChain) {
  ASSERT_NE(htmlayout::behavior::find("accesskeys"), nullptr);
  app_->ExitInstance();
  EXPECT_EQ(app_->FindBehaviour("accesskeys"), nullptr);
  EXPECT_EQ(htmlayout::behavior::find("accesskeys"), nullptr);
  EXPECT_EQ(htmlayout::behavior::find("PxBehav_IAccFactory"), nullptr);
  app_.reset();
}

TEST_F(PxAppTest, TheDefaultInvokeLaterDestroysTheCallableWithoutRunningIt) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  app_->InvokeLater([token, &ran] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1) << "the callable is gone";
}

// Copies every record it gets for the test.
struct record_journal {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<GuiLogRecord> records;
};

class journal_logger : public plx::ui::logs::GuiLogger {
 public:
  explicit journal_logger(std::shared_ptr<record_journal> to) : to_(std::move(to)) {}
  void Write(const GuiLogRecord& record) override {
    std::lock_guard guard(to_->lock);
    to_->records.push_back(record);
    to_->changed.notify_all();
  }

 private:
  std::shared_ptr<record_journal> to_;
};

TEST_F(PxAppTest, LogRecordsReachTheLoggersOnlyWhileAWorkerRuns) {
  auto journal = std::make_shared<record_journal>();
  app_->loggers.AddLogger(std::make_unique<journal_logger>(journal));
  EXPECT_EQ(app_->Log(5, L"page", L"shown", L"ignored"), 0) << "no worker: nothing is made";

  ASSERT_TRUE(app_->loggers.StartWorker());
  EXPECT_EQ(app_->Log(4, L"page", L"shown", L"intro"), 0);
  GuiLogRecord prepared;
  prepared.kind = 9;
  prepared.texts[3] = L"third";
  prepared.values[2] = {5, 6};
  prepared.items[L"key"] = L"value";
  prepared.second_flag = true;
  EXPECT_EQ(app_->LogRecord(prepared), 0);
  prepared.texts[3] = L"changed after";
  app_->loggers.Wake();
  {
    std::unique_lock guard(journal->lock);
    journal->changed.wait(guard, [&] { return journal->records.size() >= 2; });
  }
  ASSERT_EQ(journal->records.size(), 2u);
  const GuiLogRecord& logged = journal->records[0];
  EXPECT_EQ(logged.kind, 4);
  EXPECT_EQ(logged.texts[0], L"/page/shown");
  EXPECT_EQ(logged.texts[1], L"intro");
  const GuiLogRecord& copied = journal->records[1];
  EXPECT_EQ(copied.kind, 9);
  EXPECT_EQ(copied.texts[3], L"third") << "a copy of the record as it was handed over";
  EXPECT_EQ(copied.values[2], (std::pair<std::int32_t, std::int32_t>{5, 6}));
  EXPECT_EQ(copied.items.at(L"key"), L"value");
  EXPECT_TRUE(copied.second_flag);
}

}  // namespace
