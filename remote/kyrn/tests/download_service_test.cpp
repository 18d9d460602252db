// The branding download service and the policy data provider against the strict HTTPS server: the version
// token and its fallback, a second attempt of a plain URL, an empty answer, the signature check of the very
// bytes written, the policy settings of a write that keeps failing (held as Base64), the outcomes, the
// version texts, and the single download again of this product's own unreadable policy.
#include "remote/kyrn/branding/download_service.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/counting_files.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/branding_server_fixture.h"
#include "tests/support/file_holder.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

namespace tn = plx::testing::net;
using testing::fixed_node;

class Downloads : public testing::branding_server_test {
 protected:
  void SetUp() override {
    branding_server_test::SetUp();
    testing::record_product(L"dorad-av", true, "Dorad Antivirus");
    testing::record_version(L"dorad-av", "26.1.4.9");
    settings.emplace();
    instances.emplace(ObjectInstancesConfig{&settings->get(), &files_factory});
  }
  void TearDown() override {
    instances.reset();
    settings.reset();
    branding_server_test::TearDown();
  }

  std::wstring url(const std::string& path) const {
    const std::string text = origin() + path;
    return std::wstring(text.begin(), text.end());
  }
  void expect(const std::string& path, int status, const std::string& body) {
    tn::expectation e;
    e.path = path;
    tn::answer a;
    a.status = status;
    a.body = body;
    secure.expect(e, a);
  }
  std::shared_ptr<ICoreBrandingNode> node(const std::string& path, std::optional<std::wstring> location) {
    return std::make_shared<fixed_node>(std::move(location), url(path));
  }
  settings::ISettings& store() { return settings->get(); }
  void preset_policy_settings() {
    ASSERT_EQ(store().SetPropertyInt32(k_policy_result_path, 0), 0);
    ASSERT_EQ(store().SetPropertyString(k_policy_data_path, L"earlier"), 0);
    ASSERT_EQ(store().SetPropertyString(k_policy_location_path, L"C:\\earlier.def"), 0);
  }
  struct policy_settings {
    bool result = false;
    std::wstring data, location;
  };
  policy_settings read_policy_settings() {
    policy_settings s;
    s.result = true;
    store().GetPropertyOrDefaultBool(k_policy_result_path, &s.result);
    s.data = store().GetPropertyOrDefaultString(k_policy_data_path, L"");
    s.location = store().GetPropertyOrDefaultString(k_policy_location_path, L"");
    return s;
  }
  void expect_preset_policy_settings() {
    const policy_settings s = read_policy_settings();
    EXPECT_FALSE(s.result);
    EXPECT_EQ(s.data, L"earlier");
    EXPECT_EQ(s.location, L"C:\\earlier.def");
  }
  static std::string content(const std::wstring& path) {
    const auto bytes = files::get_file_content(path);
    return std::string(bytes.begin(), bytes.end());
  }
  static bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  IDownloadService& service() { return instances->GetDownloadService(); }

  testing::counting_files_factory files_factory;
  std::optional<testing::local_settings> settings;
  std::optional<ObjectInstances> instances;
};

TEST_F(Downloads, VersionTextsFollowTheFormat) {
  const struct {
    int format;
    const wchar_t* text;
  } rows[] = {{1, L"26.1"}, {2, L"26.0"}, {3, L"26"}, {4, L"1"}, {0, L"26.1.4"}, {7, L"26.1.4"}};
  for (const auto& row : rows) {
    EXPECT_EQ(instances->GetBrandingProductInfo().GetVersionText(static_cast<VersionTextFormat>(row.format)), row.text)
        << row.format;
  }
}

TEST_F(Downloads, TheVersionTokenAsksMajorMinorThenMajorZeroAndASignedPolicySettles) {
  const std::string body = testing::signed_text("[Policy]\nkey=1\n");
  expect("/b/26.1/policy.def", 404, "no such version");
  expect("/b/26.0/policy.def", 200, body);
  preset_policy_settings();
  const std::wstring location = L"C:\\Brand\\av\\policy.def";
  EXPECT_EQ(service().Download(L"policy", node("/b/{prodversion}/policy.def", location)), DownloadOutcome::Written);
  EXPECT_EQ(content(location), body);
  const policy_settings s = read_policy_settings();
  EXPECT_TRUE(s.result);
  EXPECT_EQ(s.data, L"");
  EXPECT_EQ(s.location, L"");
}

TEST_F(Downloads, APlainUrlIsAskedTwiceAndAnotherKindLeavesThePolicySettings) {
  const std::string body = testing::signed_text("ui bytes");
  expect("/ui.7z", 503, "busy");
  expect("/ui.7z", 200, body);
  preset_policy_settings();
  EXPECT_EQ(service().Download(L"ui", node("/ui.7z", L"C:\\Brand\\ui.7z")), DownloadOutcome::Written);
  EXPECT_EQ(content(L"C:\\Brand\\ui.7z"), body);
  expect_preset_policy_settings();
}

TEST_F(Downloads, AnEmptyAnswerIsNotFoundAfterBothAttempts) {
  expect("/b/26.1/empty", 200, "");
  expect("/b/26.0/empty", 200, "");
  try {
    service().Download(L"policy", node("/b/{prodversion}/empty", L"C:\\Brand\\x.def"));
    ADD_FAILURE();
  } catch (const exceptions::KyrnError& e) {
    EXPECT_EQ(e.code(), 1168);
    EXPECT_STREQ(e.what(), "Empty Response");
  }
  EXPECT_FALSE(exists(L"C:\\Brand\\x.def"));
}

TEST_F(Downloads, ANodeWithoutUrlIsAnInvalidArgument) {
  try {
    service().Download(L"policy", std::make_shared<fixed_node>(L"C:\\Brand\\x.def", std::nullopt));
    ADD_FAILURE();
  } catch (const exceptions::KyrnError& e) {
    EXPECT_EQ(e.code(), 87);
    EXPECT_STREQ(e.what(), "Branding node 'policy' has no download URL");
  }
}

TEST_F(Downloads, ABrokenSignatureWritesNothingAndLeavesThePolicySettings) {
  std::string body = testing::signed_text("[Policy]\nkey=1\n");
  body[2] ^= 1;
  expect("/p.def", 200, body);
  preset_policy_settings();
  EXPECT_EQ(service().Download(L"policy", node("/p.def", L"C:\\Brand\\p.def")), DownloadOutcome::Refused);
  EXPECT_FALSE(exists(L"C:\\Brand\\p.def"));
  EXPECT_EQ(files_factory.files->locked_writes.load(), 0);
  expect_preset_policy_settings();
}

// The policy file is held open without sharing by another process: four writes 200 ms apart, then the
// settings keep the very bytes downloaded (Base64, so that a later write reproduces them) and the target.
// Another kind is written once and keeps nothing.
TEST_F(Downloads, APolicyThatCannotBeWrittenIsKeptInTheSettings) {
  std::string body = testing::signed_text("[Policy]\nkey=\xff\xfe\x01\n");
  expect("/held.def", 200, body);
  expect("/held.ui", 200, body);
  const std::wstring location = L"C:\\Brand\\held.def";
  files::set_file_content(location, "old", 3, files::content_create_always);
  plx::testing::file_holder holder(machine().root(), "C:\\Brand\\held.def", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_EQ(holder.status(), "ready");

  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(service().Download(L"policy", node("/held.def", location)), DownloadOutcome::Pending);
  EXPECT_EQ(files_factory.files->locked_writes.load(), 4);
  EXPECT_GE(GetTickCount64() - start, 600u);  // 200 ms of the machine's clock after each of the first three
  const policy_settings s = read_policy_settings();
  EXPECT_FALSE(s.result);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  const std::string base64 = strings::Base64Encode(bytes, bytes + body.size());
  EXPECT_EQ(s.data, std::wstring(base64.begin(), base64.end()));
  EXPECT_EQ(s.location, location);

  preset_policy_settings();
  EXPECT_EQ(service().Download(L"ui", node("/held.ui", location)), DownloadOutcome::NotWritten);
  EXPECT_EQ(files_factory.files->locked_writes.load(), 5);
  expect_preset_policy_settings();
  holder.release();
  EXPECT_EQ(content(location), "old");
}

class PolicyData : public Downloads {
 protected:
  std::shared_ptr<ini::ini_file> read(const std::shared_ptr<ICoreBrandingNode>& n, ProductInstanceType kind,
                                      const std::wstring& id) {
    return instances->GetBrandingDataProvider().GetPolicyData(n, kind, id);
  }
};

TEST_F(PolicyData, ThisProductsUnreadablePolicyIsDownloadedOnceAndReadAgain) {
  expect("/b/26.1/policy.def", 200, testing::signed_text("[Policy]\nkey=fresh\n"));
  const auto policy = read(node("/b/{prodversion}/policy.def", L"C:\\Brand\\policy.def"),
                           ProductInstanceType::Application, L"dorad-av");
  ASSERT_TRUE(policy);
  EXPECT_EQ(policy->find_section(L"Policy").get_string(L"key", L""), L"fresh");
}

TEST_F(PolicyData, AnotherProductsOrInstallerPolicyIsNeverDownloaded) {
  const struct {
    ProductInstanceType kind;
    const wchar_t* id;
  } rows[] = {{ProductInstanceType::Installer, L"dorad-av"}, {ProductInstanceType::Application, L"dorad-vpn"}};
  for (const auto& row : rows) {
    testing::expect_error([&] { read(node("/never", L"C:\\KyrnData\\none.def"), row.kind, row.id); }, ERROR_FILE_NOT_FOUND);
  }
  // Nothing was expected of the strict server: a request would fail the test.
}

TEST_F(PolicyData, ANodeWithoutLocationFailsAndOnlyThisProductsApplicationDataDownloadsOnce) {
  testing::expect_error([&] { read(node("/never", std::nullopt), ProductInstanceType::Installer, L"dorad-av"); }, 1168,
               "Failed to get fileLocation from policy node");
  expect("/b/26.1/located", 200, testing::signed_text("[Policy]\n"));
  testing::expect_error([&] { read(node("/b/{prodversion}/located", std::nullopt), ProductInstanceType::Application, L"dorad-av"); },
               1168, "Failed to get fileLocation from policy node");
  testing::expect_error([&] { read(nullptr, ProductInstanceType::Application, L"dorad-av"); }, -1, "Empty Node");
}

}  // namespace
}  // namespace plx::kyrn
