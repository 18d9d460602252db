// The main road of install and uninstall short of the engine's run flow: a release built with the
// repository builder's tool, its part description's install script loaded as a product definition into the
// engine state, the install lists run (files out of the group's package through the file transaction,
// registry values, a secured folder, links and a copy) and then the uninstall lists, which leave nothing.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

#include "base/files/directories/directories.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/files/paths/reparse_points.h"
#include "base/helpers/file_content.h"
#include "engine/definitions/product_definition.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "packages/extractor/pkg_extractor.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "packages/descriptions/pkg_product.h"
#include "script/actions/actions_factory.h"
#include "script/tests/action_fixture.h"
#include "system/registry/registry_functions.h"
#include "tests/support/dacl_bytes.h"
#include "tests/support/machine_fixture.h"
#include "tools/exefilter/synthetic_pe.h"
#include "tools/sign/host_files.h"
#include "tools/sign/tests/run_tool.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr const wchar_t* kSddl = L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
constexpr const wchar_t* kProduct = L"C:\\Program Files\\Acme";

std::vector<std::uint8_t> Sha256(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> digest(32);
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return digest;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// The install process in small: extraction out of the group's package into the state's transaction, the
// file's SHA-256 checked against the definition, and the commit.
class ScriptCallback : public IActionCallback {
 public:
  ScriptCallback(MervikState& state, const ProductDefinition& definition, std::wstring release)
      : state_(state), definition_(definition), release_(std::move(release)) {}

  std::int32_t AcsExtractFile(const std::wstring& group, const std::wstring& source,
                              const std::wstring& destination) override {
    try {
      const FileDefinition file = definition_.FindFileInGroup(group, destination);
      const std::wstring package = release_ + L"\\" + MakePackageFileName(definition_.groupPackages.at(group), 0x21);
      std::vector<PackageEntry> entries;
      {
        CMapFile map;
        if (const auto rc = ReadPackageDirectory(map, package, entries)) return static_cast<std::int32_t>(rc);
      }
      const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == source; });
      if (entry == entries.end()) return ERROR_FILE_NOT_FOUND;
      const std::wstring target = state_.mSymbols.ExpandPath(destination);
      files::create_directories(files::get_parent_directory(target));
      const std::wstring temporary = files::get_unique_file_name(files::get_parent_directory(target), L"plx", L"tmp");
      PkgExtractor extractor;
      if (const auto rc = extractor.Open(package)) return static_cast<std::int32_t>(rc);
      if (const auto rc = extractor.ExtractToFile(temporary.c_str(), entry->offset, entry->length, entry->IsFiltered(),
                                                  entry->FilterFlags())) {
        return static_cast<std::int32_t>(rc);
      }
      extractor.Close();
      if (Sha256(files::get_file_content(temporary)) != std::vector<std::uint8_t>(file.sha256.begin(), file.sha256.end())) {
        DeleteFileW(temporary.c_str());
        return 0xA002;
      }
      state_.mTransaction.AddFile(temporary, target, static_cast<repository::ExtractType>(file.extractType),
                                  log::level::info, true);
      return 0;
    } catch (const exceptions::detail::base& e) {
      return e.code();
    }
  }
  std::int32_t AcsCommitFiles(const std::set<std::wstring>&) override {
    try {
      state_.mTransaction.Commit();
      return 0;
    } catch (const exceptions::detail::base& e) {
      return e.code();
    }
  }
  std::int32_t AcsInstallProducts(std::uint32_t) override { return 0; }
  std::int32_t AcsSetNewInstaller(const wchar_t*, const wchar_t*, const wchar_t*) override { return 0; }

 private:
  MervikState& state_;
  const ProductDefinition& definition_;
  std::wstring release_;
};

// The actions of `op` of the part, its groups and their files whose conditions hold, ordered.
ActionList Collect(const ProductDefinition& definition, const std::wstring& part, const std::wstring& op,
                   MervikState& state) {
  ActionList list;
  const auto take = [&](const ActionLists& lists) {
    const auto found = lists.find(op);
    if (found == lists.end()) return;
    for (const auto& action : found->second) {
      const auto& condition = repository::Generic(*action).mCondition;
      if (!condition || condition->Evaluate(state)) list.push_back(action);
    }
  };
  take(definition.partActions.at(part));
  for (const auto& [name, group] : definition.partGroups.at(part)) {
    if (!group.condition->Evaluate(state)) continue;
    take(group.actions);
    for (const auto& [dest, file] : group.files) {
      if (file.condition->Evaluate(state)) take(file.actions());
    }
  }
  repository::OrderActions(list);
  return list;
}

class InstallRelease : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    repository::testing::StartRecording();
    ::setenv("DORAD_MACHINE_ROOT", machine().root().c_str(), 1);
    src_ = machine().root() / "src";
    std::filesystem::create_directories(src_);
    files_ = {
        {"tool.exe", "%ROPATH%\\bin\\tool.exe", "DIFFPE", exetransform::BuildSyntheticPe(0x8664).bytes},
        {"readme.txt", "%ROPATH%\\readme.txt", "", {'r', 'e', 'a', 'd'}},
        {"data.bin", "%ROPATH%\\data\\data.bin", "", std::vector<std::uint8_t>(3000, 0x5A)},
    };
    std::string file_defs;
    std::string release = "part program pgm 0x0A030010\nscript definition.xml\npackage core 0x21\n";
    int order = 10;
    for (const auto& f : files_) {
      sign::write_all((src_ / f.host).string(), f.bytes);
      release += "file " + f.host + " " + f.name + (f.kinds.empty() ? "" : " " + f.kinds) + "\n";
      file_defs += "<file extract_file_order='" + std::to_string(order++) + "' delete_path_order='80'><dest>" + f.name +
                   "</dest><sha-256>" + Hex(Sha256(f.bytes)) + "</sha-256></file>";
    }
    const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme\\Shield</key>";
    std::ofstream(src_ / "definition.xml")
        << "<products><pkg-defs><pkg name='core'><group name='Main'/></pkg></pkg-defs>"
           "<part-defs><part type='program'><pkg-list><pkg name='core'/></pkg-list>"
           "<action-list op='install'>"
           "<create-directory order='1'><path>%ROPATH%</path><security-descriptor>"
        << strings::to_narrow_utf8(kSddl)
        << "</security-descriptor></create-directory>"
           "<registry-set-value order='2'>"
        << key
        << "<name>Path</name><value-string-expand>%ROPATH%\\</value-string-expand></registry-set-value>"
           "<registry-set-value order='3'>"
        << key
        << "<name>Level</name><value-dword>0x10</value-dword></registry-set-value>"
           "<registry-set-value order='4'>"
        << key
        << "<name>Modules</name><value-multi-string-add>core</value-multi-string-add>"
           "<value-multi-string-add>%ROPATH%\\bin</value-multi-string-add></registry-set-value>"
           "<commit-extracted-files order='50'><important>true</important></commit-extracted-files>"
           "<create-hardlink order='60'><src>%ROPATH%\\bin\\tool.exe</src><dest>%ROPATH%\\hard\\tool.exe</dest>"
           "</create-hardlink>"
           "<create-symlink order='61'><src>%ROPATH%\\bin\\tool.exe</src><dest>%ROPATH%\\bin\\sub\\tool.exe</dest>"
           "</create-symlink>"
           "<copy-file order='62'><src>%ROPATH%\\readme.txt</src><dest>%ROPATH%\\readme-copy.txt</dest></copy-file>"
           "</action-list><action-list op='uninstall'>"
           "<registry-delete-key order='1'><root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme</key>"
           "</registry-delete-key>"
           "<delete-path order='90'><path>%ROPATH%</path></delete-path>"
           "<commit-extracted-files order='99'><important>true</important></commit-extracted-files>"
           "</action-list></part></part-defs>"
           "<group-defs><group name='Main'><file-defs>"
        << file_defs << "</file-defs></group></group-defs></products>";
    std::ofstream(src_ / "release.txt") << release;
  }

  struct File {
    std::string host;
    std::string name;
    std::string kinds;
    std::vector<std::uint8_t> bytes;
  };
  std::filesystem::path src_;
  std::vector<File> files_;
};

TEST_F(InstallRelease, InstallThenUninstallLeavesNothing) {
  const auto built = tools_test::run_tool("repo", "build '" + (src_ / "release.txt").string() + "' 'C:\\release'");
  ASSERT_EQ(built.exit_code, 0) << built.output;
  ASSERT_EQ(UnpackPackageFile(L"C:\\release\\core-21.vpx"), 0u);
  PkgPart description;
  ASSERT_EQ(description.Load(L"C:\\release\\part-pgm-a030010.vpx"), 0u);

  MervikState state;
  state.mSymbols.SetSymbol(L"%ROPATH%", kProduct, repository::kSymbolPath);
  ProductDefinition definition;
  ASSERT_EQ(definition.Load(L"program", description.script, state), 0);
  ScriptCallback callback(state, definition, L"C:\\release");
  state.action_callback = &callback;

  const ActionList install = Collect(definition, L"program", L"install", state);
  ASSERT_EQ(install.size(), 11u);
  ASSERT_EQ(repository::testing::RunList(install, state), 0);

  for (const File& f : files_) {
    const std::wstring path = state.mSymbols.ExpandPath(strings::to_wide_utf8(f.name));
    EXPECT_EQ(files::get_file_content(path), f.bytes) << f.name;
  }
  const std::wstring key = L"SOFTWARE\\Acme\\Shield";
  std::wstring text;
  ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), L"Path", text));
  EXPECT_EQ(text, kProduct);
  DWORD level = 0;
  ASSERT_TRUE(registry::get_dword(HKEY_LOCAL_MACHINE, key.c_str(), L"Level", level));
  EXPECT_EQ(level, 16u);
  std::vector<std::wstring> modules;
  ASSERT_TRUE(registry::get_multi_string(HKEY_LOCAL_MACHINE, key.c_str(), L"Modules", modules, 0));
  EXPECT_EQ(modules, (std::vector<std::wstring>{L"core", std::wstring(kProduct) + L"\\bin"}));
  EXPECT_EQ(plx::testing::FileDaclBytes(kProduct), plx::testing::SddlDaclBytes(kSddl));

  const std::wstring tool = std::wstring(kProduct) + L"\\bin\\tool.exe";
  EXPECT_EQ(files::get_file_content(std::wstring(kProduct) + L"\\hard\\tool.exe"), files_[0].bytes);
  const std::wstring symlink = std::wstring(kProduct) + L"\\bin\\sub\\tool.exe";
  ASSERT_TRUE(files::is_symlink(symlink));
  EXPECT_EQ(files::get_file_content(symlink), files_[0].bytes);
  EXPECT_EQ(files::get_file_content(std::wstring(kProduct) + L"\\readme-copy.txt"), files_[1].bytes);

  const ActionList uninstall = Collect(definition, L"program", L"uninstall", state);
  ASSERT_EQ(uninstall.size(), 6u);
  ASSERT_EQ(repository::testing::RunList(uninstall, state), 0);
  EXPECT_EQ(GetFileAttributesW(kProduct), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Acme", nullptr));
  EXPECT_FALSE(state.IsRebootNeeded());
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                      L"PendingFileRenameOperations"));
  EXPECT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_EQ(GetFileAttributesW(kProduct), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(L"C:\\Program Files"), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
}  // namespace plx::mervik
