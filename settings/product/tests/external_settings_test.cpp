// The sibling products' settings of an archive, on an installation of edition 21 of the main brand: the
// endpoint names and request paths, the handing over of each file to its product as a real peer process
// (the tune-up and driver-update products at their endpoints, the VPN product over the bus resent to its
// peer), the deletion of each file afterwards, and every failed handing over logged without ending the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packages/setup_state/state.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "framework/strings/conversions.h"
#include "routing/rpc/generic_event_sender.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/rpc_module.h"
#include "routing/rpc/tests/support/endpoint_peer.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "settings/product/convert/external_settings.h"
#include "settings/product/tests/product_fixture.h"
#include "system/registry/registry_functions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace conv = plx::projects::dorad::settings_convert;
namespace rpc = plx::event_routing::rpc;
using plx::branding::Brand;
using rpc::testing::endpoint_peer;

constexpr GUID k_nil{};
// GetPxServiceEndpoint, GetPxUiEndpoint and MakeInstanceEndpoint put this behind the name they
// build. The suite and Gravik endpoints in the table below carry no suffix.
constexpr const wchar_t* k_suffix = L"-FCFB76DC-1ABC-4319-A592-4B0CBD461637";

// The names compare as whole strings, because both sides of the bus must arrive at the same one.
// MakeInstanceEndpoint(0, L"Trimso", L"Service") joins "Dorad", the product, the role and k_suffix
// into DoradTrimsoService-FCFB..., while MakeSuiteServiceEndpoint takes its first argument as the
// name unchanged. Kind is 1 for the UI endpoint and 0 for the others.
TEST(ExternalSettingsNames, EndpointsAndRequestPathsFollowTheirRules) {
  const struct {
    rpc::endpoint_descr made;
    std::wstring name;
    std::int32_t kind;
  } endpoints[] = {
      {conv::GetPxServiceEndpoint(), std::wstring(L"DoradPxService") + k_suffix, 0},
      {conv::GetPxUiEndpoint(), std::wstring(L"DoradPxUI") + k_suffix, 1},
      {conv::MakeInstanceEndpoint(0, L"Trimso", L"Service"), std::wstring(L"DoradTrimsoService") + k_suffix, 0},
      {conv::MakeSuiteServiceEndpoint(L"TrimsoOneSvc", L"SuiteTrimso"), L"TrimsoOneSvc", 0},
      {conv::GetGravikEndpoint(), L"GravikOneSvc", 0},
  };
  for (const auto& e : endpoints) {
    EXPECT_EQ(e.made.name, e.name);
    EXPECT_EQ(e.made.kind, e.kind) << plx::strings::ToUtf8(e.name);
    // The object UUID has to stay nil; GUID is compared bytewise, as a plain structure without
    // padding.
    EXPECT_EQ(std::memcmp(&e.made.object_uuid, &k_nil, sizeof(GUID)), 0);
  }
  // The brand picks the middle word of the request path. A brand without a word of its own, here
  // yelda, gets the same "VPN" as Brand::unknown.
  const struct {
    Brand brand;
    const char* path;
  } words[] = {{Brand::dorad, "public.DoradVantrel.ImportSettings"},
               {Brand::xal, "public.XalSkelvo.ImportSettings"},
               {Brand::brenna, "public.BrennaZeqProVPN.ImportSettings"},
               {Brand::yelda, "public.VPN.ImportSettings"},
               {Brand::unknown, "public.VPN.ImportSettings"}};
  for (const auto& w : words) EXPECT_EQ(conv::GetVpnRequestPath("ImportSettings", w.brand), w.path);
}

// Counts the logged calls whose text is exactly the importer's failure message, so other log lines
// don't disturb the number. It also checks where they were logged: "settingconv|" is 12 characters
// long, hence the substr. A wrong site fails the test but is still counted.
std::size_t Failures() {
  std::size_t n = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.text == "Failed to import external settings") {
      EXPECT_EQ(call.site.substr(0, 12), "settingconv|");
      ++n;
    }
  }
  return n;
}

// Takes the last call of any kind, not the last failure, so it fits only where the failure is the
// final thing logged. With nothing logged it returns an empty text.
std::string LastException() {
  const auto calls = plx::log::testing::calls_snapshot();
  return calls.empty() ? "" : calls.back().exception;
}

TEST(ExternalSettingsFile, EveryFailedHandingOverIsLoggedAndNoneThrown) {
  struct sender_case {
    const char* what;
    // Called with the request, the reply and the error, the last two to be filled in; the result
    // tells whether the request was delivered. A refusal is therefore a delivered request with an
    // error set, not a false result.
    conv::ExternalSender sender;
    std::size_t failures;
    const char* exception;  // part of the logged exception's text
  };
  // Makes a sender that delivers the request and answers with the given error. The error is
  // captured by value, so the sender keeps its own copy once it is stored in the table.
  const auto answering = [](Json::Value error) {
    return [error](const Json::Value&, Json::Value&, Json::Value& e) {
      e = error;
      return true;
    };
  };
  Json::Value refused(Json::objectValue);
  refused["code"] = 5;
  refused["description"] = "refused";
  // The two malformed answers are copies of the well-formed refusal with one member of the wrong
  // JSON type, so a failing case points at the check of that member: the code must be a number and
  // the description a text.
  Json::Value text_code = refused;
  text_code["code"] = "5";
  Json::Value number_text = refused;
  number_text["description"] = 5;
  // A null error means success and logs nothing. The exception texts keep the failures apart: a
  // well-formed refusal brings its own description, a wrongly built one "Malformed", and a thrown
  // exception its own message.
  const sender_case cases[] = {
      {"delivered", answering(Json::Value()), 0, ""},
      {"not delivered", [](const Json::Value&, Json::Value&, Json::Value&) { return false; }, 1,
       "Sending request returned false"},
      {"refused", answering(refused), 1, "refused"},
      {"a code as text", answering(text_code), 1, "Malformed"},
      {"a description as number", answering(number_text), 1, "Malformed"},
      {"an error that is no object", answering(Json::Value("no")), 1, "Malformed"},
      {"a sender that throws",
       [](const Json::Value&, Json::Value&, Json::Value&) -> bool { throw plx::exceptions::error(1722, "gone"); }, 1,
       "gone"},
  };
  for (const sender_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case, since Failures counts over the whole recorded log.
    plx::log::testing::calls().clear();
    // The test puts no file at this path; the senders ignore the request they are given, so only
    // the outcome of the sending matters here.
    EXPECT_NO_THROW(conv::ImportExternalSettingsFile(L"C:\\x.ini", c.sender));
    EXPECT_EQ(Failures(), c.failures);
    if (c.failures) {
      EXPECT_NE(LastException().find(c.exception), std::string::npos) << LastException();
    }
  }
}

// The product's installation: program folder C:\Av with its setup.ini of edition 21.
class ExternalSettings : public plx::testing::machine_test {
 protected:
  // The order matters: the base class comes first, because folders and registry belong to its
  // machine; C:\Av is made before C:\Av\setup, because CreateDirectoryW makes only the last folder
  // of a path; and Install needs the setup folder to save into.
  void SetUp() override {
    machine_test::SetUp();
    plx::log::testing::calls().clear();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Av", nullptr));
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Av\\setup", nullptr));
    const std::wstring& key = ProductRegistrySubkey();
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"ProgramFolder", L"C:\\Av", REG_SZ));
    ASSERT_TRUE(plx::registry::set_string_w(HKEY_LOCAL_MACHINE, key.c_str(), L"DataFolder", L"C:\\Data", REG_SZ));
    Install(21);
    // The test process joins the bus itself as the global endpoint "importer", from which
    // ApplyExternalSettings sends its requests.
    rpc::RpcModuleInterface().Acquire()->Initialize({L"importer", rpc::endpoint_kind_global, {}},
                                                    rpc::RpcEndpointFlags::none, 0, rpc::testing::TrustAll(),
                                                    nullptr);
    ASSERT_TRUE(CreateDirectoryW(staging_.c_str(), nullptr));
  }
  // Undoes SetUp in reverse: the bus is closed and its registrations released before the base
  // class takes down the machine.
  void TearDown() override {
    rpc::RpcModuleInterface().Acquire()->Close(0);
    rpc::impl::GetModule().ReleaseRegistrations();
    machine_test::TearDown();
  }

  // The setup state of the installed product, of `edition`.
  static void Install(std::int32_t edition) {
    // Reset on each call, as Install can run twice in one test: SetUp saves edition 21 and a test
    // may then save edition 1 over it.
    plx::mervik::detail::ResetStateCache();
    plx::mervik::SetupIni state;
    state.SetSetupFolder(L"C:\\Av\\setup", false);
    state.edition = edition;
    state.product_id = L"dorad-av";
    state.parts[L"program"].current = {L"program.vpx", 0x0A040000, 1, {}};
    state.SetGroupState(L"program", L"av", 1);
    ASSERT_TRUE(state.Save());
  }

  // Returns the full path, which the tests compare with the path the peer reports.
  std::wstring put(const std::wstring& name, const std::string& text) {
    const std::wstring path = staging_ + L"\\" + name;
    plx::settings::testing::write_file(path, text);
    return path;
  }
  // The VPN product's requests go on to its peer, as the product's resending would take them.
  void ResendVpnTo(const std::wstring& peer) {
    // The pattern covers public.DoradVantrel.ImportSettings, the path GetVpnRequestPath makes for
    // Brand::dorad. Without this resending the request finds no handler, as
    // ARequestNobodyProcessesIsLoggedAndTheFileStillDeleted shows.
    rpc::GetPrimaryEndpoint()->ResendRequestsTo(
        "public.DoradVantrel.*", {peer, rpc::endpoint_kind_global, {}},
        [](rpc::notification_type, const std::string&, const plx::event_routing::routing_parameters&) {
          return std::vector<std::uint32_t>{0};
        });
  }

  // The space and the "ü" are there on purpose: in UTF-8 the letter takes two bytes, so a path
  // sent in another encoding would not match.
  const std::wstring staging_ = L"C:\\Staging \u00fc";
  // The tests rely on this list naming z4_vpn.ini, z4_cleanup.ini and z4_du.ini.
  const conv::ConfigInfos external_ = conv::GetCategoryConfigs(0x10000000);
};

// Gives two lowercase digits per byte, high half first: "[du]" becomes 5b64755d. The loop reads
// unsigned chars, because a negative char would index before the digits.
std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

TEST_F(ExternalSettings, EachFileReachesItsProductWhileItIsThereAndIsGoneAfter) {
  // With another edition the files may simply stay, as WithoutTheSiblingProductsTheirFilesStay
  // shows for edition 1.
  ASSERT_EQ(plx::mervik::GetInstalledEdition(), 21) << "the premise";
  endpoint_peer vpn(machine(), L"VpnPeer", L"all");
  endpoint_peer trimso(machine(), L"TrimsoOneSvc", L"all");
  endpoint_peer gravik(machine(), L"GravikOneSvc", L"all");
  // The peers are separate processes, so their endpoints must be up before anything is sent to
  // them.
  ASSERT_TRUE(vpn.ready() && trimso.ready() && gravik.ready());
  ResendVpnTo(L"VpnPeer");
  const std::wstring vpn_file = put(L"z4_vpn.ini", "[vpn]\r\nA=1\r\n");
  const std::wstring cleanup_file = put(L"z4_cleanup.ini", "[cleanup]\r\n");
  const std::wstring du_file = put(L"z4_du.ini", "[du]\r\nB=2\r\n");

  conv::ApplyExternalSettings(external_, staging_);

  // The VPN file travels by a branded path through the bus, while the other two products take the
  // same "app.Settings.Import" and are told apart by their endpoints.
  const struct {
    endpoint_peer& peer;
    const char* path;
    std::wstring file;
    std::string bytes;
  } handed[] = {{vpn, "public.DoradVantrel.ImportSettings", vpn_file, "[vpn]\r\nA=1\r\n"},
                {trimso, "app.Settings.Import", cleanup_file, "[cleanup]\r\n"},
                {gravik, "app.Settings.Import", du_file, "[du]\r\nB=2\r\n"}};
  for (const auto& h : handed) {
    SCOPED_TRACE(h.path);
    // The fields after the first are the request path, the file's path and its contents in hex.
    // The size is asserted first because the lines below index into it.
    const std::vector<std::string> line = h.peer.next("import");
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line[1], h.path);
    EXPECT_EQ(line[2], plx::strings::ToUtf8(h.file)) << "the path in UTF-8";
    EXPECT_EQ(line[3], Hex(h.bytes)) << "read while it was there";
    // The peer has reported the contents, so a missing file now means it was deleted after the
    // handing over and not before.
    EXPECT_FALSE(plx::settings::testing::file_exists(h.file));
  }
  EXPECT_EQ(Failures(), 0u);
}

TEST_F(ExternalSettings, ARefusalOrAMalformedAnswerIsLoggedTheFileDeletedAndTheNextHandedOver) {
  // The last argument sets how the peer answers an import: the VPN peer refuses, the tune-up peer
  // sends a malformed answer and the third answers normally.
  endpoint_peer vpn(machine(), L"VpnPeer", L"all", L"import:refuse");
  endpoint_peer trimso(machine(), L"TrimsoOneSvc", L"all", L"import:malformed");
  endpoint_peer gravik(machine(), L"GravikOneSvc", L"all");
  ASSERT_TRUE(vpn.ready() && trimso.ready() && gravik.ready());
  ResendVpnTo(L"VpnPeer");
  for (const wchar_t* name : {L"z4_vpn.ini", L"z4_cleanup.ini", L"z4_du.ini"}) put(name, "x");

  conv::ApplyExternalSettings(external_, staging_);

  // Two failures for three files. The peers' lines below show that neither failure kept the next
  // file from being sent, and the deletion covers the refused files too.
  EXPECT_EQ(Failures(), 2u);
  for (endpoint_peer* peer : {&vpn, &trimso, &gravik}) EXPECT_EQ(peer->next("import").size(), 4u);
  for (const wchar_t* name : {L"z4_vpn.ini", L"z4_cleanup.ini", L"z4_du.ini"}) {
    EXPECT_FALSE(plx::settings::testing::file_exists(staging_ + L"\\" + name));
  }
}

TEST_F(ExternalSettings, ARequestNobodyProcessesIsLoggedAndTheFileStillDeleted) {
  const std::wstring vpn_file = put(L"z4_vpn.ini", "x");
  // No peer runs and nothing is resent here, so the list is cut down to the one file whose request
  // goes over the bus.
  conv::ApplyExternalSettings({{L"z4_vpn.ini", L""}}, staging_);
  EXPECT_EQ(Failures(), 1u);
  // The bus reports a request without a handler as not processed.
  EXPECT_NE(LastException().find("was not processed"), std::string::npos) << LastException();
  EXPECT_FALSE(plx::settings::testing::file_exists(vpn_file));
}

TEST_F(ExternalSettings, WithoutTheSiblingProductsTheirFilesStay) {
  // Replaces the edition 21 that SetUp saved.
  Install(1);
  for (const wchar_t* name : {L"z4_vpn.ini", L"z4_cleanup.ini", L"z4_du.ini", L"other.ini"}) put(name, "x");
  conv::ConfigInfos configs = external_;
  // A name that belongs to no sibling product; it must stay in the folder like the others.
  configs.push_back({L"other.ini", L""});
  conv::ApplyExternalSettings(configs, staging_);
  for (const wchar_t* name : {L"z4_vpn.ini", L"z4_cleanup.ini", L"z4_du.ini", L"other.ini"}) {
    EXPECT_TRUE(plx::settings::testing::file_exists(staging_ + L"\\" + name)) << plx::strings::ToUtf8(name);
  }
  // Passing over a file is not a failure, so nothing is logged for it.
  EXPECT_EQ(Failures(), 0u);
}

}  // namespace
