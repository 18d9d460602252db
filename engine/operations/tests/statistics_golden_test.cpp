// The whole Stats.txt of a silent installation from the installer on a fixed machine profile and setup state,
// byte for byte against the checked-in expected report (tests/golden/stats_txt.txt, one report line a line in
// UTF-8; the file is FF FE and those lines with LF in UTF-16LE). The processor's CPUID signature is the host's:
// the expected file holds "@cpu@" there, filled with the host's signature (its form has a test of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/environment/os_version.h"
#include "base/helpers/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/operations_fixture.h"
#include "net/download/dld_wrapper.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/hardware/midex.h"
#include "system/registry/registry_functions.h"
#include "telemetry/stats/facts/machine_facts.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

const std::wstring kSetupFolder = testing::kSetup;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first differing line of both texts with its neighbours, and what either has more.
std::string Diff(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = Lines(expected);
  const std::vector<std::string> got = Lines(actual);
  std::ostringstream out;
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  out << "first difference at line " << i + 1 << ":\n";
  for (std::size_t j = i; j < i + 3; ++j) {
    if (j < want.size() && j < got.size() && want[j] == got[j]) {
      out << "    " << want[j] << "\n";
      continue;
    }
    if (j < want.size()) out << "  - " << want[j] << "\n";
    if (j < got.size()) out << "  + " << got[j] << "\n";
  }
  out << want.size() << " lines expected, " << got.size() << " written";
  return out.str();
}

class StatisticsGolden : public testing::OperationsTest {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.processors = 4;
    p.document["processor"]["name"] = "Dorad Test CPU @ 3.00GHz";
    p.document["smbios"]["bios_date"] = "07/15/2021";
    p.document["windows"]["install_date"] = 1600000000u;
    p.document["windows"]["digital_product_id"] = "a4000000030000003030333331";
    p.document["memory"]["physical"]["total"] = Json::UInt64(16ull << 30);
    p.document["winsat"]["state"] = 1;
    p.document["winsat"]["system_rating"] = 5.9;
    for (const char* kind : {"memory", "cpu", "disk", "d3d", "graphics"}) p.document["winsat"][kind] = 7.25;
    p.document["domain"]["name"] = "CORP";
    p.document["domain"]["controller"] = "\\\\DC01";
    p.document["domain"]["unique_id"] = "{6F2C6E1A-1B5D-4C3A-9E1F-0D7A2B3C4D5E}";
    p.document["domain"]["computer_sid"] = "S-1-5-21-1004336348-1177238915-682003330-1104";
    p.document["devices"]["plxVmm"]["0xA0006818"] = "0100000000000000";
    Json::Value& products = p.document["security_center"]["products"];
    const char* names[] = {"Dorad Free Antivirus", "Other AV", "Other Firewall"};
    const int providers[] = {4, 4, 1};
    for (int i = 0; i < 3; ++i) {
      Json::Value product;
      product["provider"] = providers[i];
      product["name"] = names[i];
      product["state"] = i == 1 ? 1 : 0;
      product["guid"] = "{" + std::to_string(i) + "}";
      products.append(product);
    }
    return p;
  }
  void SetUp() override {
    // Facts a process keeps: the version record and the fingerprint of an earlier machine.
    environment::detail::forget_version_record();
    utils::ResetMidexCache();
    OperationsTest::SetUp();
  }
  void TearDown() override {
    OperationsTest::TearDown();
    environment::detail::forget_version_record();
  }
  static std::string Golden() {
    std::ifstream in(std::string(PLX_GOLDEN_DIR) + "/stats_txt.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(StatisticsGolden, TheWholeReportOfASilentInstallation) {
  const auto etc = machine().host_c("Windows/System32/drivers/etc");
  std::filesystem::create_directories(etc);
  std::ofstream(etc / "hosts") << "10.0.0.5 DORAD-PC\n";
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE,
                                   L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Dorad Kelvane",
                                   L"DisplayVersion", L"120.0.1", REG_SZ, KEY_WOW64_64KEY));
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE,
                                   L"Software\\Google\\Update\\ClientState\\{8A69D345-D564-463c-AFF1-A69D9E530F96}",
                                   L"brand", L"GGLS", REG_SZ, KEY_WOW64_32KEY));
  ASSERT_TRUE(ini::write_string(kSetupFolder + L"\\servers.def", L"servers", L"RepoId", L"r42"));
  ASSERT_TRUE(ini::write_string(kSetupFolder + L"\\Stats.ini", L"iXUS", L"campaign", L"spring"));
  ASSERT_TRUE(ini::write_string(kSetupFolder + L"\\Stats.ini", L"iXUS", L"status", L"kept"));
  // SendHttp 0: the report is written and not sent, so that no server choice enters the log.
  ASSERT_TRUE(ini::write_string(std::wstring(testing::kSfx) + L"\\config.def", L"Mervik.Stats", L"SendHttp", L"0"));

  Start(3, 2);
  state().product_installed = true;
  state().product_id = L"plx.av.free";
  state().edition = 1;
  state().cookie = L"c00k1e";
  state().build_id = L"b-77";
  ini().guid = L"{0F0E0D0C-0B0A-0908-0706-050403020100}";
  storage().language = 0x0409;
  storage().express_install = 1;
  PkgEngine& engine = process().CreatePkgEngine();
  PartInfo* program = engine.FindOrCreatePart(L"program");
  program->loaded_installed_version = 0xFFFFFFFFu;
  program->latest.version = (25u << 24) | (1u << 16) | 1240u;
  PartInfo* setup = engine.FindOrCreatePart(L"setup");
  setup->loaded_installed_version = 0xFFFFFFFFu;
  setup->latest.version = (25u << 24) | (1u << 16) | 812u;
  PartInfo* vps = engine.FindOrCreatePart(L"vps");
  vps->loaded_installed_version = 0xFFFFFFFFu;
  vps->latest.version = 2512301u;

  downloader::DldWrapper::Statistics& counters = process().download_wrapper()->statistics;
  counters.files = 7;
  counters.filesOK = 6;
  counters.bytes = 3000000000ull;  // past 2 GiB
  counters.bytesOK = 2999000000ull;
  counters.tspan = 125400;
  counters.tspanOK = 120900;
  counters.updateStart = 1000;
  counters.updateEnd = 64000;
  counters.lastFailedUrl = std::make_shared<downloader::ChosenUrl>();
  counters.lastFailedUrl->url = L"https://update.dorad.test/files/program.vpx";
  counters.lastFailedUrl->address = downloader::IpAddress({10, 0, 0, 80});
  counters.lastHttpStatus = 503;
  counters.lastSize = 4096;
  counters.lastTransferred = 1024;
  counters.lastError = 12002;

  EXPECT_EQ(process().WriteStatistics(), 0);

  std::string signature;
  ASSERT_TRUE(stats::GetCpuSignature(signature));
  std::string expected = Golden();
  ASSERT_FALSE(expected.empty()) << "the expected report is missing";
  const std::size_t slot = expected.find("@cpu@");
  ASSERT_NE(slot, std::string::npos);
  expected.replace(slot, 5, signature);
  std::vector<std::uint8_t> want = {0xFF, 0xFE};
  const std::vector<std::uint8_t> image = platform::to_utf16le(platform::from_utf8(expected));
  want.insert(want.end(), image.begin(), image.end());

  const std::vector<std::uint8_t> got = files::get_file_content(kSetupFolder + L"\\Stats.txt");
  const bool marked = got.size() >= 2 && got[0] == 0xFF && got[1] == 0xFE;
  const std::string written = marked ? platform::to_utf8(platform::from_utf16le(got.data() + 2, got.size() - 2)) : "";
  EXPECT_TRUE(got == want) << (marked ? Diff(expected, written) : "no byte-order mark");
}

}  // namespace
}  // namespace plx::mervik
