// The connector as the settings framework uses it: a settings client of another product's module (the
// settings peer, with the product's plug-in and marshaling into the service on) reads and writes through the
// product's service while it runs, falls back to its own stores while it does not, and reaches the service
// again once it is back; a write cut by the service's end fails over to the client's own store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "base/ini/ini_values.h"
#include "framework/settings/src/property/tests/settings_peer_fixture.h"
#include "framework/strings/conversions.h"
#include "settings/product/convert/endpoint_names.h"
#include "settings/product/tests/service_peer_fixture.h"

namespace {

using plx::settings::testing::settings_peer;

// The settings peer's product is of the Tolvar brand: its service's endpoint is "tzvPxsm".
class ServiceConnector : public plx::testing::service_peer_test {
 protected:
  // The settings peer in mode 10 with the plug-in and marshaling into the service on; null, with the test
  // failed, when it did not start.
  std::unique_ptr<settings_peer> Client() {
    auto client = std::make_unique<settings_peer>(machine(), 10, L"C:\\Data", L"test.connector",
                                                  std::wstring{}, L"all", true, true);
    EXPECT_TRUE(client->ready());
    return client->ready() ? std::move(client) : nullptr;
  }
};

const std::string kAnswer = "pxcfg://settings/Common/Answer";

// The service's store of "settings" is the main settings INI file of its data folder.
std::wstring ServiceValue(const wchar_t* key) {
  return plx::ini::read_string(L"C:\\ProgramData\\Dorad Software\\Dorad\\rider5.ini", L"Common", key, L"<none>");
}

TEST_F(ServiceConnector, AClientWritesAndReadsTheServicesStoreWhileItRunsAndItsOwnWhileNot) {
  HANDLE service = serve(L"endpoint:tzvPxsm");
  ASSERT_TRUE(service);
  const std::unique_ptr<settings_peer> peer = Client();
  ASSERT_TRUE(peer);
  settings_peer& client = *peer;
  const std::string& path = kAnswer;
  std::string value;

  EXPECT_EQ(client.write("int32", path, "7"), 0);
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "7");
  EXPECT_EQ(opened(), 1);

  ASSERT_TRUE(plx::testing::kill_hard(service));
  client.read("int32", path, &value);
  EXPECT_NE(value, "7") << "the client's own store never held it";
  EXPECT_EQ(client.write("int32", path, "8"), 0);
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "8");

  service = serve(L"endpoint:tzvPxsm");
  ASSERT_TRUE(service);
  client.read("int32", path, &value);
  EXPECT_NE(value, "8") << "the restarted service answers";
  EXPECT_EQ(client.write("int32", path, "9"), 0);
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "9");
  EXPECT_EQ(opened(), 1) << "one context on the new service";

  ASSERT_TRUE(plx::testing::kill_hard(service));
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "8") << "the client's own store kept what it took while the service was away";
}

// The service killed (SIGKILL) while it holds a client's write: the write lands in the client's own store,
// the service's store is whole with the old value or the new one, and the restarted service takes the next.
TEST_F(ServiceConnector, AWriteCutByTheServicesEndFailsOverAndTheRestartedServiceTakesTheNext) {
  HANDLE service = serve(L"endpoint:tzvPxsm");
  ASSERT_TRUE(service);
  const std::unique_ptr<settings_peer> client = Client();
  ASSERT_TRUE(client);
  ASSERT_EQ(client->write("int32", kAnswer, "7"), 0);
  ASSERT_EQ(ServiceValue(L"Answer"), L"7");
  ASSERT_TRUE(plx::testing::kill_hard(service));

  service = serve(L"endpoint:tzvPxsm hold");
  ASSERT_TRUE(service);
  int written = -1;
  std::thread write([&] { written = client->write("int32", kAnswer, "8"); });
  const bool held = call_held();
  EXPECT_TRUE(held) << "the write reached the service";
  EXPECT_TRUE(plx::testing::kill_hard(service));
  write.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(written, 0);
  const std::wstring stored = ServiceValue(L"Answer");
  EXPECT_TRUE(stored == L"7" || stored == L"8") << stored;
  std::string value;
  EXPECT_EQ(client->read("int32", kAnswer, &value), 0);
  EXPECT_EQ(value, "8") << "the client's own store took the write";

  ASSERT_TRUE(serve(L"endpoint:tzvPxsm"));
  EXPECT_EQ(client->write("int32", kAnswer, "9"), 0);
  EXPECT_EQ(ServiceValue(L"Answer"), L"9");
  EXPECT_EQ(client->read("int32", kAnswer, &value), 0);
  EXPECT_EQ(value, "9");
}

TEST_F(ServiceConnector, EachKindTravelsToTheServicesStoreInTheFormItReads) {
  ASSERT_TRUE(serve(L"endpoint:tzvPxsm"));
  const std::unique_ptr<settings_peer> peer = Client();
  ASSERT_TRUE(peer);
  settings_peer& client = *peer;
  // No "app.settings.*" wiring: the reads reach the connector, the blobs and listings the service's endpoint.
  ASSERT_TRUE(client.resend("plx.pxsm.settings.*",
                            plx::strings::ToUtf8(plx::projects::dorad::settings_convert::GetPxServiceEndpoint().name)));
  const struct {
    const char* kind;
    const char* key;
    const char* written;
    const char* read_kind;
    const char* read;        // through the client
    const wchar_t* stored;   // in the service's file
  } cases[] = {
      {"int32", "I32", "-5", "int32", "-5", L"-5"},
      {"int64", "I64", "1099511627776", "int64", "1099511627776", L"1099511627776"},
      {"bool", "Bool", "true", "int32", "1", L"1"},
      {"narrow", "Narrow", "na\xc3\xafve", "string", "na\xc3\xafve", L"na\u00efve"},
      {"string", "Wide", "wide \xf0\x9f\x98\x80", "string", "wide \xf0\x9f\x98\x80", L"wide \U0001F600"},
      {"strings", "List", "a|b;c", "strings", "a|b;c", L"a;b\\;c"},
      {"blob", "Blob", "010203", "blob", "010203", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string path = std::string("pxcfg://settings/Common/") + c.key;
    EXPECT_EQ(client.write(c.kind, path, c.written), 0);
    std::string value;
    EXPECT_EQ(client.read(c.read_kind, path, &value), 0);
    EXPECT_EQ(value, c.read);
    if (c.stored) {
      EXPECT_EQ(ServiceValue(std::wstring(c.key, c.key + std::strlen(c.key)).c_str()), c.stored);
    }
  }
  // The connector refuses a value that no 32-bit integer holds before any call (the framework then keeps it in
  // the client's own store); an empty value sends nothing.
  client.write("uint32", "pxcfg://settings/Common/U32", "2147483648");
  EXPECT_EQ(client.write("empty", "pxcfg://settings/Common/Empty", ""), 0);
  for (const wchar_t* key : {L"U32", L"Empty"}) EXPECT_EQ(ServiceValue(key), L"<none>");

  std::vector<std::string> listed{"held"};
  EXPECT_EQ(client.enumerate("pxcfg://settings/Common/", &listed), 0);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "pxcfg://settings/Common/Blob"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "pxcfg://settings/Common/I32"), listed.end());

  EXPECT_EQ(client.remove("pxcfg://settings/Common/I32"), 0);
  EXPECT_EQ(ServiceValue(L"I32"), L"<none>");
  std::string list;
  EXPECT_EQ(client.read("strings", "pxcfg://settings/Common/Missing", &list), 3);
  EXPECT_EQ(opened(), 1);
}

}  // namespace
