// The Task Scheduler wrapper: deleting tasks and folders that may be missing, a folder that still holds a
// task, listing a folder with a hidden task, and a machine without the Task Scheduler 2.0 service.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/helpers/co_initializer.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "system/processes/services/task_scheduler.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

using wrappers::bstr;
using wrappers::com_ptr;

#define TASK_ELEMENT L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
const wchar_t* const k_xml = TASK_ELEMENT L"<Actions><Exec><Command>a.exe</Command></Exec></Actions></Task>";
const wchar_t* const k_hidden_xml = TASK_ELEMENT
    L"<Settings><Hidden>true</Hidden></Settings><Actions><Exec><Command>b.exe</Command></Exec></Actions></Task>";
#undef TASK_ELEMENT

VARIANT empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

class TaskSchedulerTest : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    com_ = std::make_unique<wrappers::co_initializer>(COINIT_MULTITHREADED);
  }
  void TearDown() override {
    com_.reset();
    machine_test::TearDown();
  }

  // Registers a task through the service's own interface, as another program would have.
  static void add(const wchar_t* path, const wchar_t* xml) {
    com_ptr<ITaskService> service;
    ASSERT_EQ(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_ALL, IID_ITaskService, service.out_void()), S_OK);
    ASSERT_EQ(service->Connect(empty(), empty(), empty(), empty()), S_OK);
    com_ptr<ITaskFolder> root;
    ASSERT_EQ(service->GetFolder(bstr(L"\\").get(), root.out()), S_OK);
    com_ptr<IRegisteredTask> task;
    ASSERT_EQ(root->RegisterTask(bstr(path).get(), bstr(xml).get(), TASK_CREATE_OR_UPDATE, empty(), empty(),
                                 TASK_LOGON_INTERACTIVE_TOKEN, empty(), task.out()),
              S_OK);
  }

  static std::vector<std::wstring> names(TaskScheduler& scheduler, const std::wstring& folder) {
    std::vector<std::wstring> found;
    for (const ScheduledTask& t : scheduler.EnumerateTasks(folder)) {
      bstr name;
      EXPECT_EQ(t.Task()->get_Name(name.out()), S_OK);
      found.push_back(name.text());
      EXPECT_NE(t.Definition(), nullptr);
      EXPECT_NE(t.Service(), nullptr);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::unique_ptr<wrappers::co_initializer> com_;
};

TEST_F(TaskSchedulerTest, MissingFoldersAndTasksAreNoFailure) {
  add(L"\\Dorad\\Update", k_xml);
  TaskScheduler scheduler;
  scheduler.Connect();
  EXPECT_NO_THROW(scheduler.DeleteTask(L"\\Nowhere", L"Update"));
  EXPECT_NO_THROW(scheduler.DeleteTask(L"\\Dorad", L"Missing"));
  EXPECT_NO_THROW(scheduler.DeleteFolder(L"\\Nowhere"));
  EXPECT_TRUE(scheduler.EnumerateTasks(L"\\Nowhere").empty());
  EXPECT_EQ(names(scheduler, L"\\Dorad"), std::vector<std::wstring>{L"Update"});
  scheduler.DeleteTask(L"\\Dorad", L"Update");
  EXPECT_TRUE(scheduler.EnumerateTasks(L"\\Dorad").empty());
  scheduler.DeleteFolder(L"\\Dorad");
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("Windows/System32/Tasks/Dorad")));
}

TEST_F(TaskSchedulerTest, AFolderThatHoldsATaskIsNotDeleted) {
  add(L"\\Dorad\\Update", k_xml);
  TaskScheduler scheduler;
  scheduler.Connect();
  try {
    scheduler.DeleteFolder(L"\\Dorad");
    ADD_FAILURE() << "no exception";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY)));
    EXPECT_STREQ(e.what(), "Unable to delete Task Scheduler folder '\\Dorad'!");
  }
  EXPECT_EQ(names(scheduler, L"\\Dorad"), std::vector<std::wstring>{L"Update"});
}

TEST_F(TaskSchedulerTest, HiddenTasksAreListed) {
  add(L"\\Dorad\\Visible", k_xml);
  add(L"\\Dorad\\Hidden", k_hidden_xml);
  add(L"\\Dorad\\Inner\\Deeper", k_xml);
  TaskScheduler scheduler;
  scheduler.Connect();
  std::vector<ScheduledTask> tasks = scheduler.EnumerateTasks(L"\\Dorad");
  ASSERT_EQ(tasks.size(), 2u);
  ScheduledTask kept = std::move(tasks[0]);
  tasks.clear();
  bstr xml;
  ASSERT_EQ(kept.Definition()->get_XmlText(xml.out()), S_OK);
  EXPECT_NE(xml.text().find(L"<Task"), std::wstring::npos);
  EXPECT_EQ(names(scheduler, L"\\Dorad"), (std::vector<std::wstring>{L"Hidden", L"Visible"}));
}

TEST_F(TaskSchedulerTest, UnconnectedCallsFail) {
  TaskScheduler scheduler;
  EXPECT_THROW(scheduler.EnumerateTasks(L"\\"), exceptions::error);
  EXPECT_THROW(scheduler.DeleteFolder(L"\\Dorad"), exceptions::error);
}

class TaskSchedulerOnXp : public TaskSchedulerTest {
  platform::machine_profile profile() const override { return testing::windows_version(5, 1, 2600); }
};

TEST_F(TaskSchedulerOnXp, ConnectFailsWithTheCreationMessage) {
  TaskScheduler scheduler;
  try {
    scheduler.Connect();
    ADD_FAILURE() << "no exception";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(REGDB_E_CLASSNOTREG));
    EXPECT_STREQ(e.what(), "Unable to create the Task Scheduler service!");
  }
}

}  // namespace
}  // namespace plx::systools
