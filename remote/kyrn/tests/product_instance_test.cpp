// The product instance: applying a signed instance whose policy node points at the strict HTTPS server (the
// stored document, the policy file, the change events), a refused policy announced as nothing, the choice
// among application, generated and installer instances, the OEM policy written once, the version stored at
// a refresh; and on a fast machine clock the retry of a pending policy, which writes only verified bytes
// inside the branding folders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/kyrn/branding/download_service.h"
#include "remote/kyrn/instance/generated_instance_data.h"
#include "remote/kyrn/instance/product_instance_impl.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_pki_fixture.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_files.h"
#include "tests/support/network/update_server.h"
#include "tests/support/pki/test_jws.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

namespace pki = plx::testing::pki;
namespace tn = plx::testing::net;

constexpr const wchar_t* k_product_folder = L"C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\brandingdata\\av";
constexpr const wchar_t* k_install_folder = L"C:\\Program Files\\Dorad Software\\Dorad Antivirus\\brandingdata\\av";

std::string compact(const Json::Value& value) {
  std::string text = lumic::ToJsonText(value, true);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string jws_of(const std::string& payload_text, const pki::identity& signer, const pki::identity& intermediate) {
  const std::string payload = pki::base64url(payload_text);
  return pki::jws_document(payload, {pki::sign(payload, signer, {&intermediate})});
}

int logged(const std::string& start) {
  int count = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.text.rfind(start, 0) == 0) ++count;
  }
  return count;
}

class ProductInstance : public testing::pki_test {
 protected:
  void SetUp() override {
    pki_test::SetUp();
    dns().add_a("branding.dorad.test", "127.0.0.1");
    testing::record_product(L"dorad-av", true, "Dorad Antivirus");
    testing::record_version(L"dorad-av", "26.1.4.9");
    log::testing::calls().clear();
  }
  void TearDown() override {
    instances.reset();
    plx::testing::expect_server_satisfied(secure);
    pki_test::TearDown();
  }
  IProductInstance& product() { return instances->GetProductInstance(); }
  std::string url(const std::string& path) const {
    return "https://branding.dorad.test:" + std::to_string(secure.port()) + path;
  }
  // `times` -1: any number of requests.
  void serve(const std::string& path, const std::string& body, int times = 1) {
    tn::expectation e;
    e.path = path;
    e.times = times;
    tn::answer a;
    a.body = body;
    secure.expect(e, a);
  }
  // An instance whose policy node downloads `path` of the server into the product branding folder.
  std::string instance_with_policy(const std::string& path) const {
    return R"({"id": "partner-1", "brand": "partner", "data": {"coreBranding": {"policy": {)"
           R"("fileLocation": "{brandingdatadir}\\policy.def", "downloadUrl": ")" +
           url(path) + R"("}}}})";
  }
  Json::Value stored() { return instances->GetProductInstanceStorage().Get(L"dorad-av")->GetInstanceJson(); }
  static void write(const std::wstring& path, const std::string& text) {
    files::set_file_content(path, text.data(), text.size(), files::content_create_always);
  }

  tn::update_server secure{tn::test_certificates().good};
};

TEST_F(ProductInstance, ApplyingASignedInstanceStoresItWritesItsPolicyAndAnnouncesBoth) {
  const std::string policy = testing::signed_text("[Cobrand]\nname=x\n[Main]\nkey=1\n");
  serve("/policy.def", policy);
  std::promise<std::string> change;
  std::atomic<int> policy_events{0};
  adapters::IEventRouting& bus = instances->GetEventRouting();
  const adapters::Cookie on_change = bus.AddJsonEventHandler(
      "app.product_instance.change",
      [&](const Json::Value& data, const adapters::RoutingParameters&) { change.set_value(compact(data)); });
  const adapters::Cookie on_policy =
      bus.AddJsonEventHandler("app.product_instance.policy_changed",
                              [&](const Json::Value&, const adapters::RoutingParameters&) { ++policy_events; });
  product().SetChangeEventKeys({"brand", "missing", "id"});
  const std::string text = instance_with_policy("/policy.def");
  product().ApplyProductInstance(jws_of(text, pki::make_signer({}), pki::intermediate()));

  Json::Value expected(Json::objectValue);
  expected["pi_data"] = lumic::ParseJsonText(text);
  expected["pi_version"] = "26.1.4";
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(plx::testing::read_machine_file(std::wstring(k_product_folder) + L"\\policy.def"), policy);
  std::future<std::string> changed = change.get_future();
  ASSERT_EQ(changed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(changed.get(), R"({"brand":"partner","id":"partner-1"})");
  EXPECT_EQ(logged("policy changed"), 1);
  for (int i = 0; i < 6000 && policy_events.load() == 0; ++i) Sleep(10);
  EXPECT_EQ(policy_events.load(), 1);
}

TEST_F(ProductInstance, AnInstanceThatFailsToVerifyStoresNothingAndARefusedPolicyIsNotAnnounced) {
  EXPECT_THROW(product().ApplyProductInstance(
                   jws_of(instance_with_policy("/never.def"), pki::other_authority(), pki::intermediate())),
               exceptions::KyrnError);
  EXPECT_TRUE(stored().isNull());

  // Reading the policy for the co-branding resources downloads this product's unreadable policy once more.
  serve("/unsigned.def", "[Main]\nkey=1\n", -1);
  product().ApplyProductInstance(
      jws_of(instance_with_policy("/unsigned.def"), pki::make_signer({}), pki::intermediate()));
  EXPECT_FALSE(stored().isNull());
  EXPECT_EQ(GetFileAttributesW((std::wstring(k_product_folder) + L"\\policy.def").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(logged("policy changed"), 0);
}

TEST_F(ProductInstance, TheInstanceIsChosenAmongApplicationGeneratedAndInstaller) {
  const std::string installer = R"({"source": "installer"})";
  const auto expect_not_found = [&](const std::wstring& id, bool require, const std::string& text) {
    testing::expect_error([&] { product().GetProductInstanceData(id, false, require); }, 1168, text);
  };
  expect_not_found(L"dorad-vpn", false, "Product dorad-vpn is not installed");
  expect_not_found(L"dorad-av", false, "No Product instance available");
  expect_not_found(L"dorad-av", true, "No application product instance available for dorad-av");

  write(std::wstring(k_install_folder) + L"\\brandcfg.js",
        jws_of(installer, pki::make_signer({}), pki::intermediate()));
  EXPECT_EQ(compact(product().GetProductInstanceData(L"dorad-av", false, false)->GetInstanceJson()["pi_data"]),
            R"({"source":"installer"})");
  // A stored application document that is null counts as none.
  instances->GetProductInstanceStorage().Save(Json::Value(), L"dorad-av");
  EXPECT_EQ(compact(product().GetProductInstanceData(L"dorad-av", false, false)->GetInstanceJson()["pi_data"]),
            R"({"source":"installer"})");
  instances->GetProductInstanceStorage().Save(lumic::ParseJsonText(R"({"pi_data": {"source": "application"}})"),
                                              L"dorad-av");
  EXPECT_EQ(compact(product().GetProductInstanceData(L"dorad-av", false, true)->GetInstanceJson()["pi_data"]),
            R"({"source":"application"})");
  EXPECT_EQ(compact(product().GetProductInstanceData(L"dorad-av", true, false)->GetInstanceJson()["pi_data"]),
            R"({"source":"installer"})");

  testing::record_product(L"dorad-suite", true, "Dorad Suite");
  EXPECT_NE(dynamic_cast<GeneratedModularProductInstanceDataImpl*>(
                product().GetProductInstanceData(L"DORAD-SUITE", false, false).get()),
            nullptr);
}

TEST_F(ProductInstance, TheOemPolicyIsWrittenOnceAndARefreshStoresTheCurrentVersion) {
  write(std::wstring(k_install_folder) + L"\\oem.json",
        R"({"Policy": {"S": {"k": "v", "n": 5, "x": true}, "Empty": {}}, "Other": 1})");
  product().Initialize();
  const std::wstring oem_policy = std::wstring(k_product_folder) + L"\\oem-policy.def";
  ini::ini_file written;
  ASSERT_TRUE(written.load(oem_policy));
  EXPECT_EQ(written.find_section(L"S").get_key_names(), (std::vector<std::wstring>{L"k", L"n"}));
  EXPECT_EQ(written.find_section(L"S").get_string(L"k", L""), L"v");
  EXPECT_EQ(written.find_section(L"S").get_string(L"n", L""), L"5");
  bool created = false;
  settings->get().GetPropertyOrDefaultBool(k_oem_policy_created_path, &created);
  EXPECT_TRUE(created);

  ASSERT_TRUE(DeleteFileW(oem_policy.c_str()));
  write(std::wstring(k_install_folder) + L"\\oem.json", R"({"Policy": {"T": {"k": "w"}}})");
  instances.reset();
  instances.emplace(ObjectInstancesConfig{&settings->get()});
  product().Initialize();
  EXPECT_EQ(GetFileAttributesW(oem_policy.c_str()), INVALID_FILE_ATTRIBUTES);

  instances->GetProductInstanceStorage().Save(
      lumic::ParseJsonText(R"({"pi_data": {"data": {"coreBranding": {}}}, "pi_version": "1.0.0"})"), L"dorad-av");
  product().RefreshProductInstance();
  EXPECT_EQ(stored()["pi_version"].asString(), "26.1.4");
}

// A pending policy, as the download service leaves it when the write fails, on a fast machine clock.
class PolicyRetry : public ProductInstance {
 protected:
  double scale() const override { return 1000; }
  void pend(const std::string& bytes, const std::wstring& location) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::string base64 = strings::Base64Encode(first, first + bytes.size());
    ASSERT_EQ(settings->get().SetPropertyInt32(k_policy_result_path, 0), 0);
    ASSERT_EQ(settings->get().SetPropertyString(k_policy_data_path, std::wstring(base64.begin(), base64.end())), 0);
    ASSERT_EQ(settings->get().SetPropertyString(k_policy_location_path, location), 0);
  }
  bool settled() {
    bool result = false;
    settings->get().GetPropertyOrDefaultBool(k_policy_result_path, &result);
    return result && settings->get().GetPropertyOrDefaultString(k_policy_data_path, L"x").empty() &&
           settings->get().GetPropertyOrDefaultString(k_policy_location_path, L"x").empty();
  }
  // Waits (machine time, bounded) until the policy settles.
  bool wait_settled() {
    for (int i = 0; i < 60000 && !settled(); ++i) Sleep(100);
    return settled();
  }
};

TEST_F(PolicyRetry, APendingPolicyIsWrittenThirtySecondsLaterOnlyWhenSignedAndInsideTheBrandingFolders) {
  const std::string good = testing::signed_text("[Main]\nkey=\xff\x01\n");
  const std::wstring inside = std::wstring(k_product_folder) + L"\\policy.def";
  const std::wstring outside = L"C:\\Windows\\evil.def";
  struct row {
    const char* what;
    std::string bytes;
    std::wstring location;
    bool written;
  };
  const row rows[] = {
      {"signed, inside", good, inside, true},
      {"unsigned", "[Main]\nkey=1\n", inside, false},
      {"outside", good, outside, false},
      {"climbing out", good, std::wstring(k_product_folder) + L"\\..\\..\\..\\..\\escape.def", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    DeleteFileW(inside.c_str());
    log::testing::calls().clear();
    pend(r.bytes, r.location);
    instances.reset();
    instances.emplace(ObjectInstancesConfig{&settings->get()});
    const ULONGLONG start = GetTickCount64();
    product().Initialize();
    ASSERT_TRUE(wait_settled());
    EXPECT_GE(GetTickCount64() - start, 30000u);
    EXPECT_EQ(plx::testing::read_machine_file(inside), r.written ? r.bytes : "");
    EXPECT_EQ(GetFileAttributesW(outside.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(logged("policy changed"), r.written ? 1 : 0);
    EXPECT_EQ(logged("inside policy scheduler task"), 1);
  }
}

TEST_F(PolicyRetry, APendingPolicyWithoutLocationIsTriedFiveTimesFiveMinutesApart) {
  pend(testing::signed_text("[Main]\nkey=1\n"), L"");
  instances.reset();
  instances.emplace(ObjectInstancesConfig{&settings->get()});
  product().Initialize();
  for (int i = 0; i < 60000 && logged("invalid policy File Location") < 5; ++i) Sleep(100);
  EXPECT_EQ(logged("invalid policy File Location"), 5);
  Sleep(20 * 60 * 1000);  // four more periods of the machine clock: no further run
  EXPECT_EQ(logged("invalid policy File Location"), 5);
  EXPECT_FALSE(settled());
}

// Slower: the retry's five runs must outlast two applies whose policy write keeps failing.
class HeldPolicy : public PolicyRetry {
 protected:
  double scale() const override { return 100; }
};

TEST_F(HeldPolicy, APolicyWhoseLocationIsHeldOpenIsWrittenByTheTaskOfTheLatestSchedule) {
  const std::string policy = testing::signed_text("[Main]\nkey=2\n");
  serve("/held.def", policy, -1);
  const std::wstring location = std::wstring(k_product_folder) + L"\\policy.def";
  write(location, "old");
  plx::testing::file_holder holder(machine().root(), std::string(location.begin(), location.end()),
                                   GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_EQ(holder.status(), "ready");
  const std::string signed_instance =
      jws_of(instance_with_policy("/held.def"), pki::make_signer({}), pki::intermediate());
  // Each apply schedules the retry again: the second schedule replaces the first task.
  product().ApplyProductInstance(signed_instance);
  product().ApplyProductInstance(signed_instance);
  EXPECT_FALSE(settled());
  EXPECT_EQ(logged("policy changed"), 0);
  holder.release();
  ASSERT_TRUE(wait_settled());
  EXPECT_EQ(plx::testing::read_machine_file(location), policy);
  // Two periods of the machine clock: a task of the first schedule left behind would run again and find no
  // pending data.
  Sleep(11 * 60 * 1000);
  EXPECT_EQ(logged("empty policy data"), 0);
  EXPECT_EQ(logged("policy changed"), 1);
}

TEST_F(ProductInstance, AControlledProductForwardsOnlyItsControllersInstanceChanges) {
  const adapters::Cookie mode = instances->GetEventRouting().AddJsonRequestHandler(
      "app.kyrn.suite_mode_provider", [](const Json::Value&, const adapters::RoutingParameters&) {
        return lumic::ParseJsonText(R"({"mode": 1, "controlled_by": 19})");
      });
  std::mutex mutex;
  std::vector<std::string> changes;
  std::promise<void> forwarded;
  const adapters::Cookie on_change = instances->GetEventRouting().AddJsonEventHandler(
      "app.product_instance.change", [&](const Json::Value& data, const adapters::RoutingParameters&) {
        const std::lock_guard lock(mutex);
        changes.push_back(compact(data));
        if (changes.back() == R"({"id":"from-suite"})") forwarded.set_value();
      });
  product().SetChangeEventKeys({"id"});
  product().Initialize();
  testing::expect_error([&] { product().ApplyProductInstance("{}"); }, 50,
                        "ApplyProductInstance called in controlled product");
  adapters::IEventRouting& bus = instances->GetEventRouting();
  bus.SendJsonEvent("public.kyrn.product_instance_changed",
                    lumic::ParseJsonText(R"({"product": 2, "data": {"id": "from-vpn"}})"), {});
  bus.SendJsonEvent("public.kyrn.product_instance_changed",
                    lumic::ParseJsonText(R"({"product": 19, "data": {"id": "from-suite", "other": 1}})"), {});
  ASSERT_EQ(forwarded.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const std::lock_guard lock(mutex);
  EXPECT_EQ(changes, std::vector<std::string>{R"({"id":"from-suite"})"});
}

}  // namespace
}  // namespace plx::kyrn
