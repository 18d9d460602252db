// The impersonation guard around task bodies: on a worker shared by consecutive tasks, an impersonation that
// one body leaves behind (returning or throwing) never reaches the next; another user's identity left behind
// is reported once per process.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/security/security.h"
#include "platform/machine/sessions/sessions.h"
#include "tasks/processor/tasks/impersonation_guard.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tests/processor_support.h"
#include "tests/support/report_observer.h"
#include "tests/support/session_users.h"

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;

// The engine runs as LocalSystem; Anna is logged on in session 2. The clock runs at its own pace, so that the
// stall watchdog never adds a second worker.
class ImpersonationGuard : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = machine_test::profile();
    plx::testing::add_session_user(p, "Anna", "S-1-5-21-3623811015-3361044348-30300820-1002", 2);
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    // One worker, so that consecutive tasks share its thread.
    processor_ = GetTasksModule()->create_processor(std::make_shared<limited_policy>(1), "one_worker");
  }
  void TearDown() override {
    processor_.reset();
    machine_test::TearDown();
  }

  static HANDLE anna_token() { return plx::testing::session_user_token(2); }

  std::shared_ptr<task_processor_ifc> processor_;
};

TEST_F(ImpersonationGuard, TheNextTaskOnTheWorkerRunsAsTheProcess) {
  plx::testing::report_observer reports;
  struct leaving_case {
    const char* name;
    bool throws;
  };
  for (const leaving_case c : {leaving_case{"returns", false}, leaving_case{"throws", true}}) {
    std::atomic<DWORD> leaver{0};
    auto leaving = submit(processor_, c.name, [&] {
      leaver = GetCurrentThreadId();
      EXPECT_TRUE(ImpersonateSelf(SecurityImpersonation));
      EXPECT_FALSE(detail::is_thread_unimpersonated());
      if (c.throws) throw std::runtime_error("left impersonating");
    });
    auto next = submit(processor_, "next",
                       [] { return std::make_pair(GetCurrentThreadId(), detail::is_thread_unimpersonated()); });
    const auto [thread_id, unimpersonated] = next.get();
    if (c.throws) {
      EXPECT_THROW(leaving.get(), std::runtime_error);
    }
    ASSERT_EQ(thread_id, leaver.load()) << "the two tasks did not share a worker";
    EXPECT_TRUE(unimpersonated) << c.name;
  }
  EXPECT_TRUE(reports.texts().empty());  // the process's own user left behind is only reverted
}

TEST_F(ImpersonationGuard, AnotherUserLeftBehindIsReportedOncePerProcess) {
  plx::testing::report_observer reports;
  const HANDLE anna = anna_token();
  ASSERT_NE(anna, nullptr);
  for (int i = 0; i < 2; ++i) {
    submit(processor_, "plx::tests::leaver", [anna] { EXPECT_TRUE(ImpersonateLoggedOnUser(anna)); }).get();
    EXPECT_TRUE(submit(processor_, "next", [] { return detail::is_thread_unimpersonated(); }).get());
  }
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"3 Still Impersonated-plx.tests.leaver"});
  CloseHandle(anna);
}

// A body that began on an impersonating thread keeps that thread's identity: the guard undoes only what a
// body left behind.
TEST_F(ImpersonationGuard, AThreadImpersonatingBeforeTheBodyIsLeftAsItIs) {
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  auto task = make_task("inline", [] {});
  {
    detail::impersonation_guard guard(*task);
    guard.close();
  }
  EXPECT_FALSE(detail::is_thread_unimpersonated());
  ASSERT_TRUE(RevertToSelf());
  EXPECT_TRUE(detail::is_thread_unimpersonated());
}

TEST(StillImpersonatedText, NamesLoseTheirKeywordsAndScopes) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Still Impersonated"},
      {"plx::files::directory_watcher::queueChanges", "Still Impersonated-plx.files.directory_watcher.queueChanges"},
      {"struct plx::a<class b>", "Still Impersonated- plx.a< b>"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(detail::still_impersonated_text(name), text) << name;
}

}  // namespace
