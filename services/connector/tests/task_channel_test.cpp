// The task channel against the product's service stand-in (tests/support/peers/product_service.cpp), a
// service of the machine running as LocalSystem that records what it receives.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/processes/processes.h"
#include "platform/rpc/rpc.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "services/connector/task_channel.h"
#include "services/connector/task_interface.h"
#include "services/connector/tests/product_service_fixture.h"
#include "tests/support/session_users.h"

namespace {

using plx::services::connector::CallTaskStatus;
using plx::services::connector::CreateTaskBinding;
using plx::services::connector::FreeTaskBinding;
using plx::services::connector::kTaskNoContext;
using plx::services::connector::kTaskOpenFailed;
using plx::services::connector::TaskStatusValues;

constexpr char k_bob_sid[] = "S-1-5-21-3623811015-3361044348-30300820-1003";

class TaskChannel : public plx::services::connector::testing::product_service_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    plx::testing::add_session_user(p, "Bob", k_bob_sid, 1);
    return p;
  }

  void SetUp() override {
    product_service_test::SetUp();
    install_service(L"PlxTaskService");
  }

  void TearDown() override {
    FreeTaskBinding();
    product_service_test::TearDown();
  }
};

TEST_F(TaskChannel, TheFirstStatusOpensOneContextAndEveryStatusDeliversItsValuesAndText) {
  script("status 1 17\nstatus 3 42011\n");
  start();
  ASSERT_EQ(CreateTaskBinding(), RPC_S_OK);
  struct sent {
    TaskStatusValues values;
    const wchar_t* text;
    std::int32_t answer;
    const char* recorded;
  };
  const sent statuses[] = {
      {{3, 2, 3, 0, 0, 0, 0}, L"", 17, "1\t3\t2\t3\t0\t0\t0\t0\t"},
      {{3, 2, 3, 0, 0, 55, 0}, L"[40%] | Downloading \u00e9", 0,
       "1\t3\t2\t3\t0\t0\t55\t0\t[40%] | Downloading \xc3\xa9"},
      {{-1, 7, 8, 0, 100, 100, 1}, L"done", 42011, "1\t-1\t7\t8\t0\t100\t100\t1\tdone"},
  };
  for (const sent& s : statuses) EXPECT_EQ(CallTaskStatus(s.values, s.text), s.answer) << s.recorded;
  EXPECT_EQ(lines("open"), std::vector<std::string>{"1"});
  std::vector<std::string> expected;
  for (const sent& s : statuses) expected.push_back(s.recorded);
  EXPECT_EQ(lines("status"), expected);
}

TEST_F(TaskChannel, AfterTheServiceRestartedTheStaleContextIsReplacedAndTheCallerSeesOnlyTheNewAnswer) {
  script("status 1 5\n");
  start();
  ASSERT_EQ(CreateTaskBinding(), RPC_S_OK);
  ASSERT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 10, 0}, L"before"), 5);
  stop();
  start();
  // The new process answers its first status 5; a stale answer (6) or a failed open would show instead.
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 20, 0}, L"after"), 5);
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 30, 0}, L"again"), 0);
  EXPECT_EQ(lines("open"), (std::vector<std::string>{"1", "1"})) << "one open in each process";
  const std::vector<std::string> sent = lines("status");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], "1\t1\t1\t1\t0\t0\t20\t0\tafter");
}

TEST_F(TaskChannel, WithoutABindingOrARunningServiceEveryStatusFailsToOpen) {
  // No binding at all.
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"x"), kTaskOpenFailed);
  // A binding, the service never started, then started and stopped again.
  ASSERT_EQ(CreateTaskBinding(), RPC_S_OK);
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"x"), kTaskOpenFailed);
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"x"), kTaskOpenFailed) << "and again";
  start();
  ASSERT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"served"), 0);
  stop();
  // The context held since then has lost its server: replacing it fails like a first open.
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"x"), kTaskOpenFailed);
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"x"), kTaskOpenFailed) << "and again";
  EXPECT_EQ(lines("status").size(), 1u);
  EXPECT_EQ(lines("open").size(), 1u);
}

TEST_F(TaskChannel, ThreadsMeetingAStaleContextTogetherOpenOneNewContext) {
  start();
  ASSERT_EQ(CreateTaskBinding(), RPC_S_OK);
  ASSERT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"first"), 0);
  stop();
  start();
  constexpr int k_threads = 6;
  std::barrier together(k_threads);
  std::vector<std::int32_t> results(k_threads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < k_threads; ++i) {
    threads.emplace_back([&, i] {
      together.arrive_and_wait();
      results[i] = CallTaskStatus({1, 1, 1, 0, 0, i, 0}, L"together");
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(results, std::vector<std::int32_t>(k_threads, 0));
  EXPECT_EQ(lines("open"), (std::vector<std::string>{"1", "1"})) << "one open in each process";
  EXPECT_EQ(lines("status").size(), 1u + k_threads);
}

TEST_F(TaskChannel, AServiceThatKeepsNoContextEndsTheCall) {
  struct scripted {
    const char* script;
    std::int32_t result;
    std::size_t opens;
    std::size_t statuses;
  };
  // Forgetting every context: the first open and two reopening rounds, then the third stale answer.
  const scripted cases[] = {{"forget\n", RPC_X_SS_CONTEXT_MISMATCH, 3, 3}, {"nocontext\n", kTaskNoContext, 1, 0}};
  ASSERT_EQ(CreateTaskBinding(), RPC_S_OK);
  for (const scripted& c : cases) {
    SCOPED_TRACE(c.script);
    std::filesystem::remove(folder() / "record.txt");
    script(c.script);
    start();
    EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"x"), c.result);
    EXPECT_EQ(lines("open").size(), c.opens);
    EXPECT_EQ(lines("status").size(), c.statuses);
    stop();
  }
}

TEST_F(TaskChannel, AServerOfAnotherAccountUnderTheEndpointsNameGetsNoStatus) {
  const std::filesystem::path bob_record = machine().host_c("ProgramData/PlxProductService/bob.txt");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"task_peer_ready");
  std::wstring line =
      L"\"C:\\Program Files\\Test\\product_service.exe\" --process "
      L"\"C:\\ProgramData\\PlxProductService\\bob.txt\" task_peer_ready";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  HANDLE token = plx::testing::session_user_token(1);
  ASSERT_NE(token, nullptr);
  ASSERT_TRUE(CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  CloseHandle(token);
  CloseHandle(pi.hThread);
  started_.push_back(pi.hProcess);
  HANDLE both[2] = {ready, pi.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
  CloseHandle(ready);

  ASSERT_EQ(CreateTaskBinding(), RPC_S_OK);
  EXPECT_EQ(CallTaskStatus({1, 1, 1, 0, 0, 0, 0}, L"secret"), kTaskOpenFailed);
  // A binding without the requirement reaches the same peer: it was listening, and it records.
  RPC_BINDING_HANDLE plain = nullptr;
  ASSERT_EQ(RpcBindingFromStringBindingW(const_cast<RPC_WSTR>(L"ncalrpc:[plxTask]"), &plain), RPC_S_OK);
  plx::services::connector::wire::task_context context = nullptr;
  ASSERT_EQ(plx::platform::rpc_try_except(
                [&] { context = plx::services::connector::wire::TaskRpcOpenContext(plain); }),
            0u);
  plx::platform::rpc::destroy_context(&context);
  RpcBindingFree(&plain);
  EXPECT_EQ(lines("open", bob_record), std::vector<std::string>{"1"}) << "only the plain binding's open";
  EXPECT_TRUE(lines("status", bob_record).empty());
}

TEST_F(TaskChannel, AStubGivenANullInputContextRaisesTheNullContextCode) {
  using namespace plx::services::connector::wire;
  EXPECT_EQ(plx::platform::rpc_try_except([] { TaskRpcUpdateStatus(nullptr, 1, 1, 1, 0, 0, 0, 0, L"x"); }),
            static_cast<unsigned long>(RPC_X_SS_IN_NULL_CONTEXT));
  EXPECT_EQ(plx::platform::rpc_try_except([] { TaskRpcUpdateStatus(nullptr, 1, 1, 1, 0, 0, 0, 0, nullptr); }),
            static_cast<unsigned long>(RPC_X_SS_IN_NULL_CONTEXT))
      << "the context is checked first";
}

}  // namespace
