// The update operation over prepared states of the package engine: which parts stay in the request (a table
// of versions, force rules and an incomplete product state), nothing to update, the disk-space answer of the
// latest descriptions, the fallback line of an old setup, the edition migration, the telemetry events, and
// the shutdown blocker beside one already running.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/operations/tests/operation_doubles.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/operations/update/update_steps.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/windows.h"
#include "telemetry/stats/mervik_stats.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kInvalidProductInfo = 0xA10C;

struct Versions {
  std::uint32_t installed;
  std::uint32_t latest;
};

// The latest descriptions answered from the test's part versions, and the shutdown block recorded (the test
// program carries no engine library).
class UpdateProcess : public testing::RecordsStatistics<> {
 public:
  std::uint32_t LoadLatestDescriptions(const PartRequest& request, bool, std::wstring& reason) override {
    requested.push_back(request.partTypes);
    for (const auto& [type, v] : parts) {
      PartInfo* part = pkg_engine()->FindOrCreatePart(type);
      part->installed.version = part->loaded_installed_version = v.installed;
      part->latest.version = v.latest;
    }
    reason = load_reason;
    return load_result;
  }
  std::unique_ptr<ShutdownBlockReason> BlockShutdown(std::int32_t reason, std::uint16_t) override {
    blocks.push_back(reason);
    return nullptr;
  }
  std::map<std::wstring, Versions> parts;
  std::wstring load_reason;
  std::uint32_t load_result = 0;
  std::vector<std::set<std::wstring>> requested;
  std::vector<std::int32_t> blocks;
};

class Update : public testing::OperationsRun<UpdateProcess> {
 protected:
  int Run(int operation) {
    state().operation = operation;
    return process().SgwUpdate(process().local_storage(), nullptr);
  }
  LocalStorage& store() { return *process().local_storage(); }
};

// Which requested parts stay: loaded ones whose installed version is unknown or below the latest (unsigned),
// all loaded ones when forced or when the product state is incomplete.
TEST_F(Update, ThePartFilterKeepsWhatIsOutOfDateUnlessForcedOrIncomplete) {
  struct Row {
    const char* name;
    std::map<std::wstring, Versions> parts;
    bool forced, few;
    std::set<std::wstring> stays;
  };
  const Row rows[] = {
      {"equal versions", {{L"vps", {0x1700, 0x1700}}, {L"vusk2", {5, 5}}}, false, false, {}},
      {"newer definitions", {{L"vps", {0x1700, 0x1701}}, {L"vusk2", {5, 5}}}, false, false, {L"vps"}},
      {"installed -1", {{L"vps", {kNone, 0x1700}}, {L"vusk2", {5, 5}}}, false, false, {L"vps"}},
      {"installed above latest", {{L"vps", {0x1701, 0x1700}}}, false, false, {}},
      {"unsigned: latest with the top bit", {{L"vps", {0x1700, 0x80000000}}}, false, false, {L"vps"}},
      {"forced", {{L"vps", {0x1700, 0x1700}}, {L"vusk2", {5, 5}}}, true, false, {L"vps", L"vusk2"}},
      {"few components", {{L"vps", {0x1700, 0x1700}}}, false, true, {L"vps"}},
      {"a part not loaded is dropped even when forced", {{L"vps", {1, 1}}}, true, false, {L"vps"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PkgEngine engine(state(), nullptr, nullptr);
    for (const auto& [type, v] : row.parts) {
      PartInfo* part = engine.FindOrCreatePart(type);
      part->installed.version = v.installed;
      part->latest.version = v.latest;
    }
    PartRequest request;
    request.partTypes = {L"vps", L"vusk2"};
    update::FilterParts(engine, request, row.forced, row.few);
    EXPECT_EQ(request.partTypes, row.stays);
  }
}

// The program's update is always forced; the setup's when an edition changes or the program lags behind the
// setup; the definitions' never.
TEST_F(Update, TheForceRulesFollowTheOperationAndTheEditions) {
  struct Row {
    const char* name;
    int operation;
    std::int32_t new_edition, requested_edition;
    std::uint32_t setup, program;
    bool forced;
  };
  const std::int32_t current = process().GetCurrentEdition();
  const Row rows[] = {
      {"program", update::kProgram, -1, -1, 1, 1, true},
      {"definitions, editions changed", update::kVps, current + 1, current + 1, 1, 2, false},
      {"setup, nothing changed", update::kSetup, -1, -1, 2, 2, false},
      {"setup, new edition", update::kSetup, current + 1, -1, 2, 2, true},
      {"setup, new edition equal", update::kSetup, current, -1, 2, 2, false},
      {"setup, requested edition", update::kSetupAndVps, -1, current + 1, 2, 2, true},
      {"setup, program below setup", update::kSetup, -1, -1, 3, 2, true},
      {"setup, program below setup unsigned", update::kSetup, -1, -1, 0x80000000, 5, true},
      {"setup, program above setup", update::kSetupAndVps, -1, -1, 2, 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ini().new_edition = row.new_edition;
    state().edition = row.requested_edition;
    PartInfo* setup = process().pkg_engine()->FindOrCreatePart(L"setup");
    PartInfo* program = process().pkg_engine()->FindOrCreatePart(L"program");
    setup->installed.version = row.setup;
    program->installed.version = row.program;
    EXPECT_EQ(update::IsForced(process(), row.operation), row.forced);
  }
}

TEST_F(Update, NothingToUpdateEndsWithItsCodeAndNoFailure) {
  struct Row {
    const char* name;
    int operation;
    std::map<std::wstring, Versions> parts;
  };
  const Row rows[] = {
      {"definitions at their versions", update::kVps, {{L"vps", {0x1700, 0x1700}}, {L"vusk2", {5, 5}}}},
      {"only the definitions newer", update::kSetupAndVps,
       {{L"setup", {0x19030000, 0x19030000}}, {L"program", {0x19030001, 0x19030001}}, {L"vps", {0x1700, 0x1701}}}},
      {"an operation outside the table", 4, {{L"vps", {0x1700, 0x1701}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log::testing::calls().clear();
    process().parts = row.parts;
    EXPECT_EQ(Run(row.operation), 4);
    EXPECT_EQ(process().error_code(), update::kNothingToUpdate);
    EXPECT_EQ(Logged("There is nothing to update.", log::level::notice), 1u);
    EXPECT_FALSE(store().result_failed);
    EXPECT_EQ(store().result_code, update::kNothingToUpdate);
    EXPECT_EQ(testing::LoggedContaining("PerformUpdate"), 0u) << "nothing is installed";
    EXPECT_EQ(process().operation_results.back(),
              std::make_pair(std::int32_t{row.operation}, update::kNothingToUpdate));
  }
}

// "NotEnoughDiskSpace" from the descriptions stops the setup's updates only; the definitions update goes on
// (to the groups, which find no definitions here).
TEST_F(Update, TheDiskSpaceAnswerStopsOnlyTheSetupUpdates) {
  struct Row {
    int operation;
    std::uint32_t error;
    std::size_t lines;
  };
  const Row rows[] = {{update::kSetup, update::kNotEnoughDiskSpace, 1},
                      {update::kSetupAndVps, update::kNotEnoughDiskSpace, 1},
                      {update::kVps, kInvalidProductInfo, 0}};
  process().parts = {{L"setup", {kNone, 0x19030000}}, {L"vps", {kNone, 0x1700}}};
  process().load_reason = L"NotEnoughDiskSpace";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    log::testing::calls().clear();
    EXPECT_EQ(Run(row.operation), 4);
    EXPECT_EQ(process().error_code(), row.error);
    EXPECT_EQ(Logged("There is not enough disk space to continue the operation!", log::level::error), row.lines);
    EXPECT_TRUE(store().result_failed);
    // Only the setup's updates fall back to a new setup, and not from a disk-space stop.
    EXPECT_EQ(Logged("AE_INVALID_PRODUCT_INFO reached, falling into the fallback", log::level::error), 0u);
  }
}

TEST_F(Update, AFailedLoadOfTheDescriptionsSkipsThePartsAndIsTheResult) {
  process().load_result = 0xA109;
  process().parts = {{L"vps", {kNone, 0x1700}}};
  EXPECT_EQ(Run(update::kVps), 4);
  EXPECT_EQ(process().error_code(), 0xA109u);
  EXPECT_EQ(Logged("There is nothing to update."), 0u);
  EXPECT_EQ(testing::LoggedContaining("InitAllGroups"), 0u);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"70.40", "70.41"}));
}

// 0xA10C from the groups: the setup's updates fall back (here the package step fails, no servers), the
// definitions' and the program's update fail with it.
TEST_F(Update, AnInvalidProductInfoFallsBackOnlyForTheSetupUpdates) {
  struct Row {
    int operation;
    bool fallback;
  };
  process().parts = {{L"setup", {kNone, 0x19030000}}, {L"program", {kNone, 0x19030001}}, {L"vps", {kNone, 0x1700}}};
  for (const Row row : {Row{update::kSetup, true}, Row{update::kSetupAndVps, true}, Row{update::kVps, false},
                        Row{update::kProgram, false}}) {
    SCOPED_TRACE(row.operation);
    log::testing::calls().clear();
    EXPECT_EQ(Run(row.operation), 4);
    EXPECT_EQ(Logged("AE_INVALID_PRODUCT_INFO reached, falling into the fallback", log::level::error),
              row.fallback ? 1u : 0u);
    if (!row.fallback) {
      EXPECT_EQ(process().error_code(), kInvalidProductInfo);
    }
  }
}

TEST_F(Update, TheStartLinesRequestsAndEventsFollowTheOperationTable) {
  struct Row {
    int operation;
    const char* line;
    std::set<std::wstring> parts;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {update::kVps, "Vps update has started.", {L"vps", L"vusk2"}, {"70.40", "70.41"}},
      {update::kSetup, "Setup update has started.", {L"setup"}, {}},
      {update::kSetupAndVps, "Setup and Vps update has started.", {L"setup", L"vps", L"vusk2"}, {}},
      {update::kProgram, "Program and Vps update has started.", {L"program", L"vps", L"vusk2"}, {"70.50", "70.51"}},
  };
  process().load_result = 0xA109;  // the table's part ends at the descriptions
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    log::testing::calls().clear();
    process().requested.clear();
    const std::size_t sent = json_collector().server.requests().size();
    const auto& reports = process().event_reports;
    const std::size_t reported = reports.size();
    Run(row.operation);
    EXPECT_EQ(Logged(row.line, log::level::info), 1u);
    ASSERT_EQ(process().requested.size(), 1u);
    EXPECT_EQ(process().requested[0], row.parts);
    std::vector<std::string> events = JsonEvents(sent + row.events.size());
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(sent));
    EXPECT_EQ(events, row.events);
    EXPECT_EQ(std::count(reports.begin() + static_cast<std::ptrdiff_t>(reported), reports.end(), "update_progress_start"),
              row.events.empty() ? 0 : 1);
  }
}

// The program's update from editions 2 and 3 moves to 12 unless the target is one of 1, 19, 21 and 22.
TEST_F(Update, TheProgramUpdateMigratesTheOldEditions) {
  struct Row {
    std::int32_t installed, target, after;
  };
  const Row rows[] = {{2, -1, 12}, {3, 5, 12}, {3, 19, 19}, {2, 1, 1}, {2, 22, 22}, {4, 5, 5}};
  process().load_result = 0xA109;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.installed) + " to " + std::to_string(row.target));
    ini().real_edition = row.installed;
    ini().edition = row.installed;
    ini().new_edition = -1;
    state().edition = row.target;
    Run(update::kProgram);
    EXPECT_EQ(state().edition, row.after);
  }
}

class UpdateBlocker : public Update {
 protected:
  void SetUp() override {
    Update::SetUp();
    process().load_result = 0xA109;
  }
  // A process named "haltrun.exe" of the machine, running until the test ends.
  void StartBlocker() {
    const std::filesystem::path host = machine().host_c("Tools/haltrun.exe");
    plx::testing::install_peer(host);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command = L"\"C:\\Tools\\haltrun.exe\" wait";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &blocker_));
    CloseHandle(blocker_.hThread);
  }
  void TearDown() override {
    if (blocker_.hProcess) {
      TerminateProcess(blocker_.hProcess, 0);
      WaitForSingleObject(blocker_.hProcess, INFINITE);
      CloseHandle(blocker_.hProcess);
    }
    Update::TearDown();
  }
  PROCESS_INFORMATION blocker_{};
};

TEST_F(UpdateBlocker, ASecondBlockerStartsOnlyFromTheControlPanel) {
  struct Row {
    bool running;
    int start_mode;
    std::size_t blocks;
  };
  for (const Row row : {Row{false, 1, 1}, Row{true, 1, 0}, Row{true, 4, 1}}) {
    SCOPED_TRACE(std::to_string(row.running) + " " + std::to_string(row.start_mode));
    if (row.running && !blocker_.hProcess) StartBlocker();
    process().blocks.clear();
    state().start_mode = row.start_mode;
    Run(update::kProgram);
    EXPECT_EQ(process().blocks, std::vector<std::int32_t>(row.blocks, 10108));
  }
  // Only the program's update blocks the shutdown.
  process().blocks.clear();
  Run(update::kVps);
  EXPECT_TRUE(process().blocks.empty());
}

}  // namespace
}  // namespace plx::mervik
