// The road with the release's service and the stand-ins of its two libraries installed beside it: what the
// product's service hears of an update that it started as one of its tasks, of such an update that it
// cancels, of the uninstallation and of the installer's shields start. The service records every call in C:\ProgramData\PlxProductService
// and answers from the script there, read when it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/machine/profile_strings/profile_strings.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/e2e/release_manifest.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/local_system_run.h"
#include "tests/support/peers/product_service_machine.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kServiceName[] = L"dorad! Vavovorav";

class ServiceTask : public Road {
 protected:
  fs::path Folder() const { return machine().host_c("ProgramData/PlxProductService"); }

  // The record's lines of one kind, without the kind.
  std::vector<std::string> Lines(const std::string& kind) const {
    std::ifstream in(Folder() / "record.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(kind + "\t", 0) == 0) out.push_back(line.substr(kind.size() + 1));
    }
    return out;
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  // The status lines' seven values and text, without the context.
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const std::string& line : Lines("status")) out.push_back(line.substr(line.find('\t') + 1));
    return out;
  }

  // Restarts the installed service with `script`, its record emptied; returns once it serves again.
  void Restart(const std::string& script) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr) << GetLastError();
    SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr) << GetLastError();
    plx::testing::stop_service(service);
    fs::remove(Folder() / "record.txt");
    std::ofstream(Folder() / "script.txt") << script;
    plx::testing::start_service(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }

  // The update to version 2 as the service starts it: under LocalSystem, for its task 3.
  DWORD UpdateAsTheServiceStartsIt() {
    return plx::testing::run_as_local_system(machine(),
                                             HostCommand(true) + L" /instop:update_program /session_id:3");
  }
};

TEST_F(ServiceTask, AnUpdateThatTheServiceStartedReportsItsTaskAndRefreshesTheService) {
  InstallVersionOne();
  Restart("");
  ASSERT_EQ(UpdateAsTheServiceStartsIt(), 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "") << EngineLog();

  // The task at stage 2 of 2 from its start, then the hub's main percent as the update moves; at the end of
  // the run the task with both numbers 0 and its final status, 100 of 100 with the run's result table.
  const std::vector<std::string> statuses = Statuses();
  ASSERT_GE(statuses.size(), 5u) << EngineLog();
  EXPECT_EQ(statuses.front(), "3\t2\t2\t0\t0\t0\t0\t");
  for (std::size_t i = 0; i + 2 < statuses.size(); ++i) {
    EXPECT_EQ(statuses[i].rfind("3\t2\t2\t0\t0\t", 0), 0u) << statuses[i];
  }
  // The service's start is among the task's texts; the run's last action (the removal of the unselected
  // group's files comes after the start) reaches 100.
  EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                         [](const std::string& s) { return s.ends_with("\tStarting service: dorad! Vavovorav"); }),
            statuses.end())
      << Joined(statuses);
  EXPECT_EQ(statuses[statuses.size() - 3].rfind("3\t2\t2\t0\t0\t100\t0\t", 0), 0u) << Joined(statuses);
  EXPECT_EQ(statuses[statuses.size() - 2].rfind("3\t0\t0\t0\t0\t", 0), 0u) << Joined(statuses);
  const std::string& last = statuses.back();
  const std::string table_start = "3\t0\t0\t0\t100\t100\t1\t<table #upd_components>\\r\\n"
                                  "<tr><td>Program: </td><td>Updated  (previous version: 25.3.2000, updated version: "
                                  "25.3.2001)</td></tr><tr><td>Total time: </td><td>";
  EXPECT_EQ(last.rfind(table_start, 0), 0u) << last;
  EXPECT_NE(last.find("</td></tr><tr><td>Download time: </td><td>"), std::string::npos) << last;
  EXPECT_NE(last.find("</td></tr><tr><td>Downloaded files: </td><td>"), std::string::npos) << last;
  EXPECT_NE(last.find("<tr><td>Server:</td><td>" + url()), std::string::npos) << last;
  EXPECT_EQ(last.substr(last.size() - 8), "</table>") << last;
  const std::vector<std::string> library = Lines("library");
  EXPECT_NE(std::find(library.begin(), library.end(), "PxsmRpcRefreshGlobalState\t1\t0\t0\t"), library.end())
      << "the refresh after the program update";
  const std::string log = EngineLog();
  const std::size_t notice = log.find("haltrun.exe\" notify_ui ");
  EXPECT_NE(notice, std::string::npos) << log;
  EXPECT_NE(log.find("successfully created", notice), std::string::npos)
      << "the product's UI is asked to refresh itself";
}

// The setup updated first, then the program as the service starts it: the table that the service receives
// counts the files of both stages, and the setup stage's figures are taken over once.
TEST_F(ServiceTask, TheProgramUpdateAfterASetupUpdateReportsTheFilesOfBothStages) {
  InstallVersionOne();
  Restart("");
  const std::wstring stats_ini = product_places().setup + L"\\Stats.ini";
  const auto number = [&](const wchar_t* section, const wchar_t* key) {
    return static_cast<int>(GetPrivateProfileIntW(section, key, -1, stats_ini.c_str()));
  };
  ASSERT_EQ(Run(L"/instop:update_setup", true), 0u) << EngineLog();
  const int setup_files = number(L"Setup", L"files");
  EXPECT_GT(number(L"Setup", L"tupdt"), 0) << EngineLog();
  ASSERT_GT(setup_files, 0) << EngineLog();
  const int files_before = number(L"Network", L"files");

  ASSERT_EQ(UpdateAsTheServiceStartsIt(), 0u) << EngineLog();
  const int program_files = number(L"Network", L"files") - files_before;
  ASSERT_GT(program_files, 0);
  const std::vector<std::string> statuses = Statuses();
  ASSERT_FALSE(statuses.empty()) << EngineLog();
  const std::string& last = statuses.back();
  EXPECT_EQ(last.rfind("3\t0\t0\t0\t100\t100\t1\t<table #upd_components>", 0), 0u) << last;
  EXPECT_NE(last.find("<tr><td>Downloaded files: </td><td>" + std::to_string(setup_files + program_files) + " ("),
            std::string::npos)
      << last << "\nsetup files " << setup_files << ", program files " << program_files;
  for (const wchar_t* key : {L"tupdt", L"tspan", L"bytes", L"files"}) {
    EXPECT_EQ(number(L"Setup", key), 0) << "taken over: " << platform::to_utf8(key);
  }
}

TEST_F(ServiceTask, TheServiceCancellingAtItsThirdStatusLeavesVersionOne) {
  InstallVersionOne();
  Restart("status 3 42011\n");
  EXPECT_EQ(UpdateAsTheServiceStartsIt(), 0xA104u) << EngineLog();
  ExpectVersionOne();
  const std::vector<std::string> statuses = Statuses();
  ASSERT_GE(statuses.size(), 3u) << "the answer came with the third status:\n" << Joined(statuses);
  EXPECT_EQ(statuses.back().rfind("3\t0\t0\t0\t100\t100\t1\t<table #upd_components>\\r\\n<tr><td>Last "
                                  "encountered error: </td><td>Unknown error</td></tr>",
                                  0),
            0u)
      << "the final report still sent, with the cancelled run's error:\n" << Joined(statuses);
}

TEST_F(ServiceTask, TheUninstallationSwitchesTheServicesSelfDefenseOff) {
  InstallVersionOne();
  Restart("");
  ASSERT_EQ(Uninstall(), 0u) << EngineLog();
  EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
  const std::vector<std::string> library = Lines("library");
  EXPECT_NE(std::find(library.begin(), library.end(), "PxsmRpcDisableSelfDefense\t3600\t0\t0\t"), library.end())
      << EngineLog();
}

// The installer's custom action, as the run-DLL tool calls it under LocalSystem, from the installed engine.
TEST_F(ServiceTask, TheShieldsStartOfTheInstalledEngineReachesTheService) {
  InstallVersionOne();
  Restart("");
  plx::testing::install_peer(machine().host_c("Program Files/Test/acs_caller.exe"), "acs_caller");
  const std::wstring call = L"\"C:\\Program Files\\Test\\acs_caller.exe\" \"" + product_places().setup +
                            L"\\Mervik.dll,_AcsStartShields@16\"";
  ASSERT_EQ(plx::testing::run_as_local_system(machine(), call), 0u) << "the export was found and returned";
  EXPECT_EQ(Lines("library"), (std::vector<std::string>{"PxsmRpcCreateBinding\t0\t0\t0\tlocalhost",
                                                        "PxsmRpcStartShields\t0\t0\t0\t",
                                                        "PxsmRpcDestroyBinding\t0\t0\t0\t"}))
      << "bound through the program folder's client library, the shields started, the binding given back";
}

}  // namespace
}  // namespace plx::e2e
