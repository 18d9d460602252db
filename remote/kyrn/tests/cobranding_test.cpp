// The co-branding resources of the GUI against the strict HTTPS server: the package of the policy's URL (its
// tokens replaced) fills gui_resources\cobranding from its ui.7z and marks resources.ini; a policy without a
// package removes both and keeps the file's other sections; an unreadable resources.ini is left as it is; a
// failed download or a URL that is not https leaves the resources as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "packages/archive/tests/archive_writers.h"
#include "platform/windows.h"
#include "remote/kyrn/cobranding/cobranding_resources.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/branding_server_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/product_instance_stub.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_files.h"

// Each test lays out GUI resources on the test machine, puts a policy text into the instance
// double and, where a download is expected, registers the server's answer. One call of
// UpdateCobrandingGuiResources then does all the work, and the test reads the files back. The
// doubles hand the policy to the code through the registry, so changing the text between two calls
// is enough to change the case. The server, the settings, the registry and the object under test
// depend on each other in that order, which SetUp builds up and TearDown undoes.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

namespace tn = plx::testing::net;
using packers::test::Make7z;
using packers::test::TestEntry;

// A text that does not load fails the test here, so a mistyped policy is not taken for a policy
// without a package.
std::shared_ptr<ini::ini_file> policy_of(const std::string& text) {
  auto policy = std::make_shared<ini::ini_file>();
  EXPECT_TRUE(policy->load_from_buffer(text.data(), text.size()));
  return policy;
}

// Answers only for its policy. It is parsed anew on every call, so no caller can change what the
// next one sees.
class module_double final : public ILagAppModule {
 public:
  explicit module_double(std::string policy) : policy_(std::move(policy)) {}
  std::wstring GetManifest() override { return {}; }
  std::wstring GetCategory() override { return {}; }
  std::shared_ptr<ini::ini_file> GetPolicy() override { return policy_of(policy_); }
  std::wstring GetPolicyFilePath() override { return {}; }

 private:
  std::string policy_;
};

// Instance data that is only a policy, or for a modular instance only modules with policies.
class data_double final : public IProductInstanceDataInternal {
 public:
  std::string policy;
  AppModules modules;
  // Set together with modules: the test of a modular instance leaves the policy text empty, so the
  // URL can only have come from a module.
  bool modular = false;
  std::wstring GetSchemaCategory() override { return {}; }
  std::wstring GetSchemaVersion() override { return {}; }
  std::wstring GetTemplateCategory() override { return {}; }
  std::wstring GetTemplateVersion() override { return {}; }
  std::shared_ptr<ini::ini_file> GetPolicy() override { return policy_of(policy); }
  bool IsModular() override { return modular; }
  const AppModules& GetAppModules() override { return modules; }
  std::wstring GetPolicyFilePath() override { return {}; }
  CoreBrandingNodes GetCoreBranding() override { return {}; }
  // Returns a reference, so it needs an object that outlives the call; the library's null
  // singleton does.
  const Json::Value& GetInstanceJson() override { return Json::Value::nullSingleton(); }
};

class instance_double final : public testing::product_instance_stub {
 public:
  std::shared_ptr<data_double> data = std::make_shared<data_double>();
  // Both flags are ignored and the same object is returned each time, so a policy set after SetUp
  // reaches the next update.
  std::shared_ptr<IProductInstanceDataInternal> GetThisProductInstanceData(bool, bool) override { return data; }
};

class Cobranding : public testing::branding_server_test {
 protected:
  void SetUp() override {
    branding_server_test::SetUp();
    // The engine module, beside which the GUI resources lie, as a file of the machine.
    ::setenv("DORAD_IMAGE_PATH", "C:\\Program Files\\Dorad\\Engine\\Mervik.dll", 1);
    testing::record_product(L"dorad-av", true, "Dorad Antivirus");
    // Gives the URL tokens their values: {version.major} becomes 26 and {version.minor} becomes 1.
    testing::record_version(L"dorad-av", "26.1.4.9");
    settings.emplace();
    // The port is known only once the base fixture has its server, so this address cannot be a
    // constant.
    const std::string server = "branding.dorad.test:" + std::to_string(secure.port());
    ASSERT_EQ(settings->get().SetPropertyString(L"pxdef://config/KYRN/BrandingServer",
                                                std::wstring(server.begin(), server.end())),
              0);
    ObjectInstancesConfig config{&settings->get()};
    // The registry gets a bare pointer to the member, which is declared before instances and so is
    // destroyed after it.
    config.product_instance = &product_instance;
    instances.emplace(config);
    gui = instances->GetPaths().GetGuiResourcesFolder();
    ASSERT_EQ(gui, L"C:\\Program Files\\Dorad\\Engine\\gui_resources");
    // The folder the package is downloaded to. Tests look at it to see whether it was removed or
    // left alone.
    download = instances->GetPaths().GetProductBrandingDataFolder(L"dorad-av") + L"\\cobranding";
    cobranding.emplace(*instances);
  }
  // Users go before what they use: the resources refer to the registry, and the registry to the
  // settings. The environment variable is process-wide, so it is removed as well.
  void TearDown() override {
    cobranding.reset();
    instances.reset();
    settings.reset();
    ::unsetenv("DORAD_IMAGE_PATH");
    branding_server_test::TearDown();
  }
  void serve(const std::string& path, int status, const std::vector<std::uint8_t>& body) {
    tn::expectation e;
    e.path = path;
    tn::answer a;
    a.status = status;
    a.body.assign(body.begin(), body.end());
    secure.expect(e, a);
  }
  static void write(const std::wstring& path, const std::string& text) {
    files::set_file_content(path, text.data(), text.size(), files::content_create_always);
  }
  static std::string read(const std::wstring& path) { return plx::testing::read_machine_file(path); }
  static bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // The earlier state: a co-branding folder, resources.ini with another section and the key.
  void earlier_resources() {
    write(gui + L"\\cobranding\\old.png", "OLD");
    // skin shares the section with cobranding, so a test can tell the removal of one key from the
    // removal of the whole section.
    write(gui + L"\\resources.ini", "[Other]\r\na=b\r\n[Definitions]\r\ncobranding=1\r\nskin=blue\r\n");
  }
  // Reads the file from disk on each call, so a test sees what the update wrote and not an earlier
  // copy.
  ini::ini_file resources() {
    ini::ini_file document;
    EXPECT_TRUE(document.load(gui + L"\\resources.ini"));
    return document;
  }
  static bool logged(const std::string& start) {
    for (const auto& call : log::testing::calls_snapshot()) {
      // rfind from position 0 can match only at the start, so this is a prefix test; the rest of a
      // message, such as an error text, may vary.
      if (call.text.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  // The package is an archive within an archive: the outer one always has readme.txt, and ui.7z
  // with the cobranding folder is added only on request.
  static std::vector<std::uint8_t> package(bool with_ui) {
    std::vector<TestEntry> entries{{"readme.txt", "partner"}};
    if (with_ui) {
      const std::vector<std::uint8_t> ui =
          Make7z({{"cobranding/", "", TestEntry::kDirectory}, {"cobranding/logo.png", "LOGO"}});
      entries.push_back({"ui.7z", std::string(ui.begin(), ui.end())});
    }
    return Make7z(entries);
  }

  std::optional<testing::local_settings> settings;
  instance_double product_instance;
  std::optional<ObjectInstances> instances;
  std::optional<CobrandingResources> cobranding;
  std::wstring gui, download;
};

TEST_F(Cobranding, APackageWithItsUiReplacesTheCobrandingFolderAndMarksResourcesIni) {
  earlier_resources();
  product_instance.data->policy =
      "[Cobrand]\nurl=https://{hostname}/cb/{version.major}/{version.major}.{version.minor}.7z\n";
  serve("/cb/26/26.1.7z", 200, package(true));
  cobranding->UpdateCobrandingGuiResources();
  EXPECT_EQ(read(gui + L"\\cobranding\\logo.png"), "LOGO");
  // The old picture must be gone: the new folder replaces the earlier one and is not merged into
  // it.
  EXPECT_FALSE(exists(gui + L"\\cobranding\\old.png"));
  const ini::ini_file document = resources();
  EXPECT_EQ(document.find_section(L"Definitions").get_string(L"cobranding", L""), L"1");
  EXPECT_EQ(document.find_section(L"Definitions").get_string(L"skin", L""), L"blue");
  EXPECT_EQ(document.find_section(L"Other").get_string(L"a", L""), L"b");
  EXPECT_FALSE(exists(download));
}

TEST_F(Cobranding, APackageWithoutUiKeepsTheFolderAndAMissingResourcesIniIsCreated) {
  write(gui + L"\\cobranding\\old.png", "OLD");
  // A modular instance: the one module naming a package is enough.
  product_instance.data->modular = true;
  // The first module has no Cobrand section, so the search must go on to the second.
  product_instance.data->modules = {std::make_shared<module_double>("[Other]\nx=1\n"),
                                    std::make_shared<module_double>("[Cobrand]\nurl=https://{hostname}/m.7z\n")};
  // Without ui.7z there is nothing to unpack, so the folder stays, yet the key is still set to 1.
  // No resources.ini was laid out, hence the checks that the new file holds this one section and
  // key.
  serve("/m.7z", 200, package(false));
  cobranding->UpdateCobrandingGuiResources();
  EXPECT_EQ(read(gui + L"\\cobranding\\old.png"), "OLD");
  const ini::ini_file document = resources();
  EXPECT_EQ(document.get_section_names(), std::vector<std::wstring>{L"Definitions"});
  EXPECT_EQ(document.find_section(L"Definitions").get_key_names(), std::vector<std::wstring>{L"cobranding"});
  EXPECT_EQ(document.find_section(L"Definitions").get_string(L"cobranding", L""), L"1");
  EXPECT_FALSE(exists(download));
}

TEST_F(Cobranding, APolicyWithoutAPackageRemovesTheKeyAndTheFolderOnly) {
  // Three ways to name no package: a url in the wrong section, an empty url, and a Cobrand section
  // without a url.
  for (const char* policy : {"[Other]\nurl=https://x/y.7z\n", "[Cobrand]\nurl=\n", "[Cobrand]\nname=x\n"}) {
    SCOPED_TRACE(policy);
    // Laid out again in every round, because the update before has removed the folder and the key.
    earlier_resources();
    product_instance.data->policy = policy;
    cobranding->UpdateCobrandingGuiResources();
    EXPECT_FALSE(exists(gui + L"\\cobranding"));
    const ini::ini_file document = resources();
    EXPECT_EQ(document.find_section(L"Definitions").get_key_names(), std::vector<std::wstring>{L"skin"});
    EXPECT_EQ(document.find_section(L"Other").get_string(L"a", L""), L"b");
  }
  // With no resources.ini there is no key to remove, and the update must not create the file just
  // for that.
  DeleteFileW((gui + L"\\resources.ini").c_str());
  cobranding->UpdateCobrandingGuiResources();
  EXPECT_FALSE(exists(gui + L"\\resources.ini"));
}

TEST_F(Cobranding, AFailedDownloadOrAPlainHttpUrlLeavesTheResourcesAsTheyWere) {
  struct row {
    const char* url;
    int status;  // 0: nothing is asked of the server
    std::vector<std::uint8_t> body;
  };
  const std::string broken = "not an archive";
  // The first two rows fail after a request, one by its status and one because the body of a 200
  // answer is no archive. The last two fail by their scheme, so no answer is registered for them.
  const row rows[] = {
      {"https://{hostname}/missing.7z", 404, {}},
      {"https://{hostname}/broken.7z", 200, std::vector<std::uint8_t>(broken.begin(), broken.end())},
      {"http://{hostname}/plain.7z", 0, {}},
      {"ftp://{hostname}/plain.7z", 0, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.url);
    earlier_resources();
    // A file from an earlier download. It must survive too, so a failure may not clear the
    // download folder either.
    write(download + L"\\stale.bin", "stale");
    const std::string before = read(gui + L"\\resources.ini");
    product_instance.data->policy = std::string("[Cobrand]\nurl=") + r.url + "\n";
    if (r.status != 0) {
      const std::string url(r.url);
      serve(url.substr(url.find('}') + 1), r.status, r.body);
    }
    cobranding->UpdateCobrandingGuiResources();
    EXPECT_EQ(read(gui + L"\\resources.ini"), before);
    EXPECT_EQ(read(gui + L"\\cobranding\\old.png"), "OLD");
    EXPECT_EQ(read(download + L"\\stale.bin"), "stale");
    EXPECT_TRUE(logged("Failed to update co-branding Gui Resources"));
  }
}

TEST_F(Cobranding, AnUnreadableResourcesIniIsLeftAsItIs) {
  earlier_resources();
  const std::string before = read(gui + L"\\resources.ini");
  product_instance.data->policy = "[Cobrand]\nurl=https://{hostname}/p.7z\n";
  serve("/p.7z", 200, package(true));
  const std::wstring path = gui + L"\\resources.ini";
  // Share mode 0 lets nobody else open the file while the holder has it, so the update's own read
  // fails with 32, the Windows sharing violation.
  plx::testing::file_holder holder(machine().root(), std::string(path.begin(), path.end()), GENERIC_READ, 0);
  // The update must not start before the file is really held, or it would read it normally.
  ASSERT_EQ(holder.status(), "ready");
  cobranding->UpdateCobrandingGuiResources();
  holder.release();
  EXPECT_EQ(read(path), before);
  EXPECT_TRUE(logged("Failed to read resources.ini: 32"));
  // The folder is filled all the same: a failed read of resources.ini stops only the change to
  // that file.
  EXPECT_EQ(read(gui + L"\\cobranding\\logo.png"), "LOGO");
}

}  // namespace
}  // namespace plx::kyrn
