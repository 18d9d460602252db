#include "services/dorad_connector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plx::services {
namespace {

// A connector double that records what it was told and when it goes.
struct Record {
  std::vector<std::wstring> made;  // "ro|rw|kind"
  int destroyed = 0;
  std::vector<std::int32_t> task;
  std::vector<TaskStatus> reports;
};

class ConnectorDouble : public DoradConnector {
 public:
  explicit ConnectorDouble(Record& record) : record_(record) {}
  ~ConnectorDouble() override { ++record_.destroyed; }
  void SetCurrentTask(std::int32_t task_id, std::int32_t first, std::int32_t second) override {
    record_.task = {task_id, first, second};
  }
  bool ReportTaskProgress(const TaskStatus& status) override {
    record_.reports.push_back(status);
    return true;
  }

 private:
  Record& record_;
};

class Connector : public ::testing::Test {
 protected:
  void TearDown() override { DoradConnector::SetFactory(nullptr); }
  void InstallDouble() {
    DoradConnector::SetFactory([this](const std::wstring& ro, const std::wstring& rw, int kind) {
      record.made.push_back(ro + L"|" + rw + L"|" + std::to_wstring(kind));
      return std::make_unique<ConnectorDouble>(record);
    });
  }
  Record record;
};

TEST_F(Connector, WithoutAServiceClientThereIsNone) {
  EXPECT_EQ(DoradConnector::Create(L"C:\\P\\", L"C:\\D\\", 2), nullptr);
  DoradConnector::SetFactory([](const std::wstring&, const std::wstring&, int) { return nullptr; });
  EXPECT_EQ(DoradConnector::Create(L"C:\\P\\", L"C:\\D\\", 2), nullptr);
}

TEST_F(Connector, OneProcessWideConnectorLivesUntilItsLastRelease) {
  InstallDouble();
  DoradConnector* first = DoradConnector::Create(L"C:\\P\\", L"C:\\D\\", 2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DoradConnector::Create(L"C:\\other\\", L"C:\\other\\", 3), first);
  EXPECT_EQ(record.made, std::vector<std::wstring>{L"C:\\P\\|C:\\D\\|2"});
  first->Release();
  EXPECT_EQ(record.destroyed, 0);
  first->SetCurrentTask(7, 1, 1);
  EXPECT_TRUE(first->ReportTaskProgress(TaskStatus::Final(L"<table/>")));
  EXPECT_EQ(record.task, (std::vector<std::int32_t>{7, 1, 1}));
  ASSERT_EQ(record.reports.size(), 1u);
  EXPECT_EQ(record.reports[0].state, 1);
  EXPECT_EQ(record.reports[0].progress, 100u);
  EXPECT_EQ(record.reports[0].total, 100u);
  EXPECT_EQ(record.reports[0].text, L"<table/>");
  first->Release();
  EXPECT_EQ(record.destroyed, 1);
  // The next Create connects anew.
  DoradConnector* second = DoradConnector::Create(L"C:\\P\\", L"C:\\D\\", 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(record.made.size(), 2u);
  second->Release();
  second = nullptr;
  EXPECT_EQ(record.destroyed, 2);
}

}  // namespace
}  // namespace plx::services
