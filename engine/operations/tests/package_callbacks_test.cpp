#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/progress/progress_callback.h"
#include "packages/setup_state/setup_ini/setup_ini.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::kSetupFolder;

constexpr std::int64_t kDay = 86400;
const std::string kProgramXml =
    "<products><pkg-defs><pkg name='core'><group name='Main'/></pkg></pkg-defs><part-defs><part type='program'>"
    "<pkg-list><pkg name='core'/></pkg-list></part></part-defs><group-defs><group name='Main'/></group-defs>"
    "</products>";

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class PackageCallbacks : public testing::OperationsRun<> {};

TEST_F(PackageCallbacks, BlacklistEntriesLastTheTimeDeltaAndSaturate) {
  ASSERT_TRUE(testing::complete_state().Save());
  EXPECT_FALSE(process().IsAutoDeploymentBlacklisted(L"Recent")) << "no Stats.ini yet";
  const std::int64_t now = std::time(nullptr);
  const std::string stats = "[AutoDeploymentBlackList]\r\nRecent=" + std::to_string(now - 364 * kDay) +
                            "\r\nOld=" + std::to_string(now - 366 * kDay) + "\r\nHuge=" +
                            std::to_string(std::numeric_limits<std::int64_t>::max() - 5) +
                            "\r\nMixedCase=" + std::to_string(now) + "\r\nText=soon\r\n";
  write_host(setup_host() / "Stats.ini", stats);
  const struct {
    const wchar_t* group;
    bool blacklisted;
  } cases[] = {
      {L"Recent", true},  {L"Old", false},       {L"Huge", true},     {L"MixedCase", true},
      {L"mixedcase", false}, {L"Text", false},   {L"Missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(process().IsAutoDeploymentBlacklisted(c.group), c.blacklisted) << platform::to_utf8(c.group);
  }
}

TEST_F(PackageCallbacks, PartRecordsTakeOnlyWholeSignatures) {
  for (const std::size_t size : {std::size_t{64}, std::size_t{40}}) {
    SCOPED_TRACE(size);
    ini().parts[L"program"].current = {L"part-pgm.vpx", 0x0A030010, 1700000000, std::vector<std::uint8_t>(size, 0x11)};
    PartRecord record;
    record.type = L"program";
    record.signature.fill(0x77);
    ASSERT_TRUE(process().PkgGetCurrentPartInfo(record));
    EXPECT_EQ(record.name, L"part-pgm.vpx");
    EXPECT_EQ(record.version, 0x0A030010u);
    EXPECT_EQ(record.time, 1700000000u);
    EXPECT_EQ(record.signature[0], size == 64 ? 0x11 : 0x77);
    EXPECT_EQ(record.signature[63], size == 64 ? 0x11 : 0x77);
  }
  PartRecord unknown;
  unknown.type = L"vps";
  unknown.name = L"kept";
  EXPECT_FALSE(process().PkgGetLatestPartInfo(unknown));
  EXPECT_EQ(unknown.name, L"kept");
}

TEST_F(PackageCallbacks, BaseUrlsFollowTheEditionAndTheDeploymentSettings) {
  std::wstring program = L"x", definitions = L"x";
  process().PkgGetDefinitionsBaseUrl(program, definitions);
  EXPECT_EQ(program, L"") << "none built in";
  EXPECT_EQ(definitions, L"");

  // A deployment names them, as the tests do with their local update server; the sister brand's are not read.
  Settings("[PackageServers]\r\nConsumerBaseUrl=http://127.0.0.1:8080/consumer/\r\n"
           "BusinessBaseUrl=http://127.0.0.1:8080/business/\r\nDefinitionsBaseUrl=http://127.0.0.1:8080/streaming/\r\n"
           "SisterConsumerBaseUrl=http://127.0.0.1:9090/consumer/\r\n");
  const struct {
    const char* name;
    int command_line, next, real, installed;
    const wchar_t* program;
  } cases[] = {
      {"no edition anywhere", -1, -1, -1, -1, L"http://127.0.0.1:8080/consumer/"},
      {"business on the command line", 14, 1, 1, 1, L"http://127.0.0.1:8080/business/"},
      {"next edition before the real one", -1, 17, 1, -1, L"http://127.0.0.1:8080/business/"},
      {"real edition before the installed one", -1, -1, 12, 20, L"http://127.0.0.1:8080/consumer/"},
      {"installed business edition", -1, -1, -1, 18, L"http://127.0.0.1:8080/business/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state().edition = c.command_line;
    ini().new_edition = c.next;
    ini().real_edition = c.real;
    ini().edition = c.installed;
    process().PkgGetDefinitionsBaseUrl(program, definitions);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(definitions, L"http://127.0.0.1:8080/streaming/");
  }
}

TEST_F(PackageCallbacks, PackageProgressNamesThePackageByStartMode) {
  ProgressCallback& progress = *process().progress();
  for (const int mode : {2, 1, 3}) {
    SCOPED_TRACE(mode);
    state().start_mode = mode;
    const std::uint64_t before = progress.GetPosition0();
    EXPECT_FALSE(process().PkgPackageProgress(L"core", 0));
    EXPECT_EQ(progress.GetDescription(), mode == 2 ? L"Extracting file: core" : L"Updating package: core");
    EXPECT_EQ(progress.GetPosition0(), before + 30);
  }
}

TEST_F(PackageCallbacks, ProductInfoWritesTheDefFileOfSafeNamesAndLoadsAllButVusk2) {
  const std::wstring setup = kSetupFolder;
  for (const char* stale : {"products.def", "products-program.def"}) write_host(setup_host() / stale, "old");
  process().PkgLoadProductInfo(L"program", Bytes(kProgramXml));
  EXPECT_EQ(files::get_file_content(setup + L"\\program.def"), Bytes(kProgramXml));
  EXPECT_FALSE(files::file_exists(setup + L"\\products.def"));
  EXPECT_FALSE(files::file_exists(setup + L"\\products-program.def"));
  ASSERT_NE(process().group_definitions(), nullptr);
  EXPECT_EQ(process().group_definitions()->partGroups.count(L"program"), 1u);
  EXPECT_EQ(Logged("PkgLoadProductInfo: product XML was successfully loaded for part 'program'."), 1u);

  const std::string vusk = "<products><part-defs><part type='Vusk2'/></part-defs></products>";
  process().PkgLoadProductInfo(L"Vusk2", Bytes(vusk));
  EXPECT_EQ(files::get_file_content(setup + L"\\Vusk2.def"), Bytes(vusk));
  EXPECT_EQ(Logged("PkgLoadProductInfo: product XML was ignored for part 'Vusk2'.", log::level::warning), 1u);
  EXPECT_EQ(process().group_definitions()->partGroups.count(L"Vusk2"), 0u);

  // A part name from a description must not write outside the folder.
  process().PkgLoadProductInfo(L"..\\x", Bytes(kProgramXml));
  EXPECT_FALSE(files::file_exists(testing::kProgramFolder + std::wstring(L"\\x.def")));
  EXPECT_FALSE(files::file_exists(setup + L"\\..\\x.def"));

  process().PkgLoadProductInfo(L"vps", Bytes("<products><unclosed>"));
  EXPECT_EQ(files::get_file_content(setup + L"\\vps.def"), Bytes("<products><unclosed>"));
  std::size_t failed = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (testing::LineText(call).starts_with("PkgLoadProductInfo: product XML was not loaded for part 'vps'. Status: ")) {
      ++failed;
    }
  }
  EXPECT_EQ(failed, 1u);
}

}  // namespace
}  // namespace plx::mervik
