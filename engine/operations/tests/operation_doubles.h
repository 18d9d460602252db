// Doubles at the edges of the setup operations' tests: the product's service stand-in (what reached it),
// the event manager (the events' types and parameters) and a progress listener (the
// ends it was told of), a condition that never holds, and a part definition of one group for parts an
// operation evaluates but the test does not install.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/process/mervik_process.h"
#include "engine/progress/progress_interface.h"
#include "framework/mi/implementations.h"
#include "platform/base/wide.h"
#include "products/identity/this_product.h"
#include "tests/support/peers/product_service_machine.h"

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

// The product's service stand-in running under the brand's service name, with the client library in the
// program folder C:\<program>, and what reached it. Make it after the test's machine.
class ServiceConnection {
 public:
  explicit ServiceConnection(const std::string& program) {
    service_.install(branding::GetThisLegacyVavovoravName());
    service_.install_libraries(program);
    service_.start();
  }

  // The task, stage and stage count of the statuses, in order, a repeat of the one before left out.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> tasks() const {
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> out;
    for (const auto& v : statuses()) {
      const auto task = std::make_tuple(v[0], v[1], v[2]);
      if (out.empty() || out.back() != task) out.push_back(task);
    }
    return out;
  }
  // The main percent of each status.
  std::vector<std::int32_t> progress() const {
    std::vector<std::int32_t> out;
    for (const auto& v : statuses()) out.push_back(v[5]);
    return out;
  }
  // The values the service's self-defence was switched with.
  std::vector<std::int32_t> self_defense() const {
    std::vector<std::int32_t> out;
    for (const std::string& line : service_.lines("library")) {
      if (line.rfind("PxsmRpcDisableSelfDefense\t", 0) == 0) out.push_back(std::stoi(line.substr(26)));
    }
    return out;
  }
  // The client library was bound (a connector of level 3).
  bool bound() const {
    const auto calls = service_.lines("library");
    return !calls.empty() && calls.front() == "PxsmRpcCreateBinding\t0\t0\t0\tlocalhost";
  }
  plx::testing::product_service& service() { return service_; }

 private:
  // The seven values of each status.
  std::vector<std::vector<std::int32_t>> statuses() const {
    std::vector<std::vector<std::int32_t>> out;
    for (const std::string& line : service_.lines("status")) {
      std::istringstream fields(line);
      std::string field;
      std::getline(fields, field, '\t');  // the context
      std::vector<std::int32_t> values;
      while (values.size() < 7 && std::getline(fields, field, '\t')) values.push_back(std::stoi(field));
      out.push_back(values);
    }
    return out;
  }

  plx::testing::product_service service_;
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
  void Notify(std::int32_t value) override { finished.push_back(value); }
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
