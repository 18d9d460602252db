// A setup run held at its detection while other processes of the machine talk to its endpoints: what each
// request answers, the enumeration drifton's list, and which callers the self-protection driver's answers
// let in.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/gui/gui_wizard.h"
#include "engine/gui/tests/support/setup_app_double.h"
#include "engine/process/endpoints/event_routing.h"
#include "engine/process/mervik_process.h"
#include "framework/serialization/json/json_data.h"
#include "offers/local_storage.h"
#include "platform/services/devices/devices.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/module/enumerate_handlers.h"
#include "routing/rpc/tests/support/endpoint_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using event_routing::rpc::testing::endpoint_peer;

constexpr DWORD kTrustQuery = 0xB2D600CC;

// The self-protection driver: trust level 1 for the processes it was told of, and for every other a short
// answer (which the run's own lenient check would read as "trusted").
class TrustDevice : public platform::simulated_device {
 public:
  void Trust(DWORD process_id) {
    const std::lock_guard<std::mutex> guard(lock_);
    trusted_.insert(process_id);
  }
  DWORD open(DWORD, DWORD) override { return ERROR_SUCCESS; }
  DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                   DWORD& returned) override {
    returned = 0;
    if (code != kTrustQuery || in_size != sizeof(DWORD) || out_size < sizeof(DWORD)) return ERROR_INVALID_FUNCTION;
    DWORD process_id = 0;
    std::memcpy(&process_id, in, sizeof process_id);
    const DWORD level = 1;
    std::memcpy(out, &level, sizeof level);
    const std::lock_guard<std::mutex> guard(lock_);
    returned = trusted_.count(process_id) ? sizeof level : 2;
    return ERROR_SUCCESS;
  }

 private:
  std::mutex lock_;
  std::set<DWORD> trusted_;
};

// A run that, at its first look at the package engine's parts, runs `during` (on the run's own thread).
class HeldRun : public MervikProcess {
 public:
  bool PkgGetPartNames(std::vector<std::wstring>& part_types) override {
    if (during) std::exchange(during, nullptr)();
    return MervikProcess::PkgGetPartNames(part_types);
  }
  std::function<void()> during;
};

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder reader;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(reader, in, &value, &errors)) << text;
  return value;
}

// One request of the peer: handled flag and answer.
struct Answer {
  std::string handled;
  Json::Value output;
};

// `refusable`: a send that fails counts as an answer (a refused caller).
Answer Ask(endpoint_peer& peer, const std::string& endpoint, const std::string& path, bool refusable = false) {
  peer.send("request\t" + endpoint + "\t" + path);
  const std::vector<std::string> fields = peer.next("request");
  if (fields.size() != 4) {
    ADD_FAILURE() << "request line of " << fields.size() << " fields";
    return {};
  }
  if (!refusable && fields[1] != "0" && fields[1] != "1") ADD_FAILURE() << path << ": " << fields[1] << " " << fields[3];
  return {fields[1], fields[2] == "-" ? Json::Value() : Parse(fields[2])};
}

// The drifton's list as the peer got it back (type name checked).
Json::Value Enumerate(endpoint_peer& peer, const std::string& endpoint, const std::string& list) {
  peer.send("drifton\t" + endpoint + "\tevent_routing.enumerate_handlers\t" + list);
  const std::vector<std::string> fields = peer.next("drifton");
  if (fields.size() != 3 || fields[1].rfind("failed:", 0) == 0) {
    ADD_FAILURE() << "drifton answer: " << (fields.size() > 1 ? fields[1] : "") << (fields.size() > 3 ? fields[3] : "");
    return {};
  }
  EXPECT_EQ(fields[1], event_routing::enumerate_handlers::endpoint_list::data_type_name);
  return fields[2] == "-" ? Json::Value() : Parse(fields[2]);
}

// The paths of one handler list of the entry.
std::vector<std::string> PathsOf(const Json::Value& entry, int type) {
  std::vector<std::string> paths;
  for (const Json::Value& list : entry["handler_lists"]) {
    if (list["type"]["value"].asInt() != type) continue;
    for (const Json::Value& handler : list["handlers"]) paths.push_back(handler["path"].asString());
  }
  return paths;
}

bool Contains(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

// The machine's "HTMLayout.dll" in the folder the test's setup data names, so that the GUI can start.
class HeldRunEndpoints : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    gui_testing::script().reset();
    const std::filesystem::path target = machine().host_c("HtmlEngine/HTMLayout.dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(PLX_HTMLAYOUT_DLL, target);
  }
};

TEST_F(HeldRunEndpoints, OtherProcessesReachTheRunAsTheDriverTrustsThem) {
  endpoint_peer trusted(machine(), L"client-trusted", L"all", {}, "engine_client_peer");
  endpoint_peer untrusted(machine(), L"client-untrusted", L"all", {}, "engine_client_peer");
  ASSERT_TRUE(trusted.ready());
  ASSERT_TRUE(untrusted.ready());
  auto driver = std::make_shared<TrustDevice>();
  driver->Trust(GetCurrentProcessId());
  driver->Trust(trusted.pid());
  platform::register_device(L"plxSP", driver);
  ASSERT_TRUE(PrimaryCallerTrusted(trusted.pid()));
  ASSERT_FALSE(PrimaryCallerTrusted(untrusted.pid()));

  // What the public endpoint lets through reaches this process's bus.
  serialization::EnsureJsonDataTypeRegistered();
  const auto public_handler = event_routing::RegisterRequestHandler(
      "public.test.where", [](const std::string&, const event_routing::const_data_ptr&,
                              event_routing::data_ptr& output, event_routing::data_ptr&,
                              const event_routing::routing_parameters&) {
        Json::Value answer;
        answer["reached"] = "run";
        output = serialization::impl::JsonDataFromJson(answer);
        return true;
      });

  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string primary = "mervik " + pid;
  const std::string public_endpoint = "public-mervik " + pid + "-public-endpoint";
  bool held = false;
  HeldRun run;
  run.during = [&] {
    held = true;
    const std::size_t boxes = platform::recorded_message_boxes().size();
    // A silent run has no setup window: it is not closing and shows none.
    const Answer close = Ask(trusted, primary, "plx.mervik.close");
    EXPECT_EQ(close.handled, "1");
    EXPECT_EQ(close.output, Parse(R"({"result":10})"));
    const Answer has_ui = Ask(trusted, primary, "plx.mervik.has_ui");
    EXPECT_EQ(has_ui.handled, "1");
    EXPECT_EQ(has_ui.output, Parse(R"({"result":false})"));
    EXPECT_EQ(platform::recorded_message_boxes().size(), boxes);

    // With the setup window up (the stand-in application's real GUI thread): it is shown, and the close gets
    // the window's own answer, 10 on a progress page, 11 once it closes.
    {
      LocalStorage storage;
      storage.SetSetupFolder(L"C:\\HtmlEngine");
      GuiWizard* host = GuiWizard::Acquire(GetModuleHandleW(nullptr), &storage);
      ASSERT_NE(host, nullptr);
      ASSERT_TRUE(host->StartGui());
      EXPECT_EQ(Ask(trusted, primary, "plx.mervik.has_ui").output, Parse(R"({"result":true})"));
      EXPECT_EQ(Ask(trusted, primary, "plx.mervik.close").output, Parse(R"({"result":10})"));
      gui_testing::script().close_answer = kCloseDone;
      EXPECT_EQ(Ask(trusted, primary, "plx.mervik.close").output, Parse(R"({"result":11})"));
      EXPECT_TRUE(GuiWizard::Release());
      EXPECT_EQ(GuiWizard::RunningWindow(false), nullptr);
    }

    // The enumeration: one entry under the endpoint it came through, the lists in the order event,
    // request, drifton; a list that already holds the entry comes back unchanged.
    const Json::Value list = Enumerate(trusted, primary, "-");
    ASSERT_EQ(list["endpoints"].size(), 1u) << list;
    const Json::Value& entry = list["endpoints"][0];
    EXPECT_EQ(entry["endpoint_name"].asString(), primary);
    ASSERT_EQ(entry["handler_lists"].size(), 3u);
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
      EXPECT_EQ(entry["handler_lists"][i]["type"]["value"].asInt(), static_cast<int>(i) + 1);
    }
    EXPECT_TRUE(Contains(PathsOf(entry, 2), "plx.mervik.close"));
    EXPECT_TRUE(Contains(PathsOf(entry, 2), "plx.mervik.has_ui"));
    EXPECT_TRUE(Contains(PathsOf(entry, 3), "event_routing.enumerate_handlers"));
    for (const Json::Value& handlers : entry["handler_lists"][2]["handlers"]) {
      if (handlers["path"] == "event_routing.enumerate_handlers") {
        EXPECT_EQ(handlers["description"].asString().rfind("Module: ", 0), 0u) << handlers;
      }
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    EXPECT_EQ(Enumerate(trusted, primary, Json::writeString(writer, list)), list);

    // A caller the driver does not trust reaches nothing through the primary endpoint, not even what the
    // public endpoint would let it reach there.
    EXPECT_NE(Ask(untrusted, primary, "plx.mervik.close", true).handled, "1");
    EXPECT_NE(Ask(untrusted, primary, "public.test.where", true).handled, "1");
    const Answer through_public = Ask(untrusted, public_endpoint, "public.test.where");
    EXPECT_EQ(through_public.handled, "1");
    EXPECT_EQ(through_public.output, Parse(R"({"reached":"run"})"));
    EXPECT_NE(Ask(untrusted, public_endpoint, "plx.mervik.close", true).handled, "1");
  };
  const std::uint32_t result = run.Run(nullptr, L"mervik.exe /instop:update_program");
  EXPECT_TRUE(held);
  // The run went on to its own end, and its endpoints closed with it.
  EXPECT_EQ(result, 0xA003u);
  EXPECT_NE(Ask(trusted, primary, "plx.mervik.close", true).handled, "1");
  platform::unregister_device(L"plxSP");
}

}  // namespace
}  // namespace plx::mervik
