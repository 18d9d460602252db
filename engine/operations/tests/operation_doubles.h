// Doubles at the edges of the setup operations' tests: the service connector (what it was made with and
// every call it got), the event manager (the events' types and parameters) and a progress listener (the
// ends it was told of), a condition that never holds, and a part definition of one group for parts an
// operation evaluates but the test does not install.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/process/mervik_process.h"
#include "engine/progress/progress_interface.h"
#include "framework/mi/implementations.h"
#include "services/connector/dorad_connector.h"
#include "platform/base/wide.h"

namespace plx::mervik::testing {

// Records the statistics steps an operation takes (the event reports by name, the statistics step with the
// operation and its result) before running them.
template <class Process = MervikProcess>
class RecordsStatistics : public Process {
 public:
  std::vector<std::string> event_reports;
  std::vector<std::pair<std::int32_t, std::uint32_t>> operation_results;

  void StartStatisticsEvents(const char* event) override {
    event_reports.emplace_back(event);
    Process::StartStatisticsEvents(event);
  }
  std::int32_t WriteStatistics() override {
    operation_results.emplace_back(this->state().operation, this->error_code());
    return Process::WriteStatistics();
  }
};

class Never final : public repository::ICondition {
 public:
  const wchar_t* GetName() override { return L"never"; }
  void Load(pugi::xml_node, repository::ConditionContext&) override {}
  void Save(pugi::xml_node) override {}
  bool Evaluate(repository::ConditionContext&) override { return false; }
};

struct ConnectorRecord {
  // (read-only folder, read-write folder, kind) of every Create that made the connector.
  std::vector<std::tuple<std::wstring, std::wstring, int>> created;
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> tasks;
  std::vector<std::uint32_t> progress;
  std::vector<std::uint32_t> self_defense;
  bool bound = true;  // the service's RPC client library was bound
};

class RecordingConnector : public services::DoradConnector {
 public:
  explicit RecordingConnector(ConnectorRecord& record) : record_(record) {}
  // As the connector, the task's first status carries the hub's main percent (0 before any progress).
  void SetCurrentTask(std::int32_t id, std::int32_t first, std::int32_t second) override {
    record_.tasks.emplace_back(id, first, second);
    record_.progress.push_back(0);
  }
  // The connector hears the hub as its listener.
  void SetProgress(mervik::ProgressCallback*, std::int32_t, std::int32_t main_percent) override {
    record_.progress.push_back(static_cast<std::uint32_t>(main_percent < 0 ? 0 : main_percent));
  }
  bool ReportTaskProgress(const services::TaskStatus& status) override {
    record_.progress.push_back(status.progress.value_or(~0u));
    return true;
  }
  SelfDefenseEntry GetSelfDefenseEntry() override {
    if (!record_.bound) return {};
    return [this](std::uint32_t argument) {
      record_.self_defense.push_back(argument);
      return 0u;
    };
  }

 private:
  ConnectorRecord& record_;
};

// Installs a factory whose connector records into `record` for the object's lifetime.
class ServiceConnection {
 public:
  explicit ServiceConnection(ConnectorRecord& record) {
    services::DoradConnector::SetFactory([&record](const std::wstring& ro, const std::wstring& rw, int kind) {
      record.created.emplace_back(ro, rw, kind);
      return std::make_unique<RecordingConnector>(record);
    });
  }
  ~ServiceConnection() { services::DoradConnector::SetFactory(nullptr); }
  ServiceConnection(const ServiceConnection&) = delete;
  ServiceConnection& operator=(const ServiceConnection&) = delete;
};

// The ends the hub was told of.
class FinishListener final : public ProgressInterface {
 public:
  void SetTitle(ProgressCallback*, const wchar_t*) override {}
  void SetDescription(ProgressCallback*, const wchar_t*) override {}
  void SetProgress(ProgressCallback*, std::int32_t, std::int32_t percent0) override { percents.push_back(percent0); }
  void ShowProgress(ProgressCallback*, bool) override {}
  void SetIndeterminate(ProgressCallback*, bool, std::int32_t) override {}
  void EnableCancel(ProgressCallback*, bool) override {}
  void Finished(std::int32_t value) override { finished.push_back(value); }
  std::vector<std::int32_t> finished;
  std::vector<std::int32_t> percents;
};

// Loads `part` with the one group `group` (no actions) into the process's definitions; 0 or the load's error.
inline int LoadOneGroupPart(MervikProcess& process, const std::string& part, const std::string& group) {
  const std::string xml = "<products><pkg-defs><pkg name='pkg_" + part + "'><group name='" + group +
                          "'/></pkg></pkg-defs><part-defs><part type='" + part + "'><pkg-list><pkg name='pkg_" +
                          part + "'/></pkg-list></part></part-defs><group-defs><group name='" + group +
                          "'/></group-defs></products>";
  const std::vector<std::uint8_t> bytes(xml.begin(), xml.end());
  return process.group_definitions()->Load(platform::from_utf8(part), bytes, process.state());
}

}  // namespace plx::mervik::testing
