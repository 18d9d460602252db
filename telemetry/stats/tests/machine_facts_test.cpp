// The machine facts of the statistics report over machine profiles: the operating-system line, the machine id
// the test computes itself, the hypervisor test and its cache, the processor, memory, domain, WinSAT, Security
// Center and Google lines, the network name and address, the maker's browsers.
#include "telemetry/stats/facts/machine_facts.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <json/json.h>

#include "base/environment/os_version.h"
#include "platform/base/wide.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "products/identity/this_product.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::stats::ReportLines;

// A machine of the profile, with the cached version record of an earlier machine forgotten.
struct FactsMachine {
  explicit FactsMachine(const plx::platform::machine_profile& profile) : machine(profile) {
    plx::environment::detail::forget_version_record();
  }
  ~FactsMachine() { plx::environment::detail::forget_version_record(); }
  plx::testing::temp_machine machine;
};

ReportLines Facts(const std::wstring& hxb_folder = L"C:\\Program Files\\Dorad\\Browser") {
  ReportLines lines;
  plx::stats::AppendMachineFacts(lines, {hxb_folder});
  return lines;
}

// The value of the line of `key`; "(none)" without one.
std::wstring Value(const ReportLines& lines, const std::wstring& key) {
  for (const std::wstring& line : lines) {
    if (line.rfind(key + L"=", 0) == 0) return line.substr(key.size() + 1);
  }
  return L"(none)";
}

std::vector<std::wstring> Keys(const ReportLines& lines) {
  std::vector<std::wstring> keys;
  for (const std::wstring& line : lines) keys.push_back(line.substr(0, line.find(L'=')));
  return keys;
}

std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

TEST(MachineFacts, TheOperatingSystemLineOfEachProfile) {
  struct Row {
    const char* name;
    DWORD major, minor, build;
    WORD service_pack, product_type;
    const wchar_t* architecture;
    const wchar_t* expected;
  };
  const Row rows[] = {
      {"Windows 10 workstation", 10, 0, 19045, 0, 1, L"x64", L"win,10,0,2,19045,0,AMD64"},
      {"domain controller", 10, 0, 19045, 0, 2, L"x64", L"win,10,0,2,19045,0,AMD64srv"},
      {"server", 10, 0, 17763, 0, 3, L"x64", L"win,10,0,2,17763,0,AMD64srv"},
      {"32-bit Windows 7 SP1", 6, 1, 7601, 1, 1, L"x86", L"win,6,1,2,7601,1,32"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    plx::platform::machine_profile p = plx::testing::windows_version(row.major, row.minor, row.build);
    p.service_pack_major = row.service_pack;
    p.product_type = row.product_type;
    p.architecture = p.process_architecture = row.architecture;
    const FactsMachine machine(p);
    EXPECT_EQ(plx::stats::ReportOperatingSystemLine(), row.expected);
    EXPECT_EQ(Value(Facts(), L"os"), row.expected);
  }
}

TEST(MachineFacts, TheMachineIdIsTheDigestOfTheInstallationAndTheDomainAccount) {
  const std::string product_id = "a4000000030000003030333331";
  const std::uint32_t install_date = 1600000000;
  struct Row {
    bool joined;
  };
  for (const Row row : {Row{false}, Row{true}}) {
    SCOPED_TRACE(row.joined ? "joined" : "workgroup");
    plx::platform::machine_profile p;
    p.document["windows"]["digital_product_id"] = product_id;
    p.document["windows"]["install_date"] = install_date;
    const std::string sid = "S-1-5-21-1004336348-1177238915-682003330-1104";
    if (row.joined) {
      p.document["domain"]["name"] = "CORP";
      p.document["domain"]["unique_id"] = "{6F2C6E1A-1B5D-4C3A-9E1F-0D7A2B3C4D5E}";
      p.document["domain"]["computer_sid"] = sid;
    }
    const FactsMachine machine(p);
    std::vector<std::uint8_t> input = Hex(product_id);
    for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(install_date >> (8 * i)));
    if (row.joined) {
      const auto name = plx::platform::to_utf16le(L"CORP\\DORAD-PC$");
      input.insert(input.end(), name.begin(), name.end());
      // S-1-5-21-a-b-c-d: revision 1, four sub-authorities, authority 5.
      const std::uint32_t subs[] = {21, 1004336348u, 1177238915u, 682003330u, 1104u};
      input.insert(input.end(), {1, 5, 0, 0, 0, 0, 0, 5});
      for (const std::uint32_t s : subs) {
        for (int i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(s >> (8 * i)));
      }
      const auto id = plx::platform::to_utf16le(L"{6F2C6E1A-1B5D-4C3A-9E1F-0D7A2B3C4D5E}");
      input.insert(input.end(), id.begin(), id.end());
    }
    unsigned char digest[16];
    unsigned int digest_size = 0;
    ASSERT_EQ(EVP_Digest(input.data(), input.size(), digest, &digest_size, EVP_md5(), nullptr), 1);
    wchar_t expected[33];
    for (int i = 0; i < 16; ++i) std::swprintf(expected + 2 * i, 3, L"%02X", digest[i]);
    wchar_t id[33];
    ASSERT_TRUE(plx::stats::ComputeMachineId(id));
    EXPECT_EQ(std::wstring(id), std::wstring(expected));
    const ReportLines lines = Facts();
    EXPECT_EQ(Value(lines, L"mid"), expected);
    EXPECT_EQ(Value(lines, L"dc_name"), row.joined ? L"\\\\DC" : L"(none)");
  }
}

TEST(MachineFacts, TheHypervisorAnswerIsKeptOnceKnown) {
  {
    const FactsMachine machine(plx::platform::machine_profile{});
    EXPECT_EQ(Value(Facts(), L"IsVirtual"), L"0");  // no device: 0, and nothing kept
    EXPECT_FALSE(plx::stats::IsVirtualMachine());
  }
  {
    plx::platform::machine_profile p;
    p.document["devices"]["plxVmm"]["0xA0006818"] = "0100000000000000";
    const FactsMachine machine(p);
    EXPECT_EQ(Value(Facts(), L"IsVirtual"), L"1");
  }
  {
    plx::platform::machine_profile p;
    p.document["devices"]["plxVmm"]["0xA0006818"] = "0000000000000000";
    const FactsMachine machine(p);
    EXPECT_TRUE(plx::stats::IsVirtualMachine()) << "the first known answer holds for the process";
  }
}

TEST(MachineFacts, TheLinesOfAFullProfileInTheirOrder) {
  plx::platform::machine_profile p;
  p.processors = 6;
  p.document["processor"]["name"] = "   Dorad Test CPU @ 3.00GHz";
  p.document["smbios"]["bios_date"] = "07/15/2021";
  p.document["windows"]["install_date"] = 1600000000u;
  p.document["memory"]["physical"]["total"] = Json::UInt64(8ull << 30);
  p.document["winsat"]["state"] = 1;
  p.document["winsat"]["system_rating"] = 5.9;
  for (const char* kind : {"memory", "cpu", "disk", "d3d", "graphics"}) p.document["winsat"][kind] = 7.25;
  const FactsMachine machine(p);
  plx::registry::set_string(HKEY_LOCAL_MACHINE,
                            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Dorad Kelvane",
                            L"DisplayVersion", L"120.0.1", REG_SZ, KEY_WOW64_64KEY);
  const ReportLines lines = Facts();
  EXPECT_EQ(Value(lines, L"idate_b"), L"07/15/2021");
  EXPECT_EQ(Value(lines, L"idate_w"), L"1600000000");
  EXPECT_EQ(Value(lines, L"cpu_name"), L"Dorad Test CPU @ 3.00GHz,6");
  EXPECT_TRUE(std::regex_match(plx::platform::to_utf8(Value(lines, L"cpu")),
                               std::regex("[!-~][0-9a-c],6;[!-~]{4},[0-9a-f]+")))
      << plx::platform::to_utf8(Value(lines, L"cpu"));
  EXPECT_EQ(Value(lines, L"ram_mb"), L"8192");
  EXPECT_EQ(Value(lines, L"WEI_SystemRating"), L"5.9");
  EXPECT_EQ(Value(lines, L"WEI_Graphics"), L"7.2");
  EXPECT_EQ(Value(lines, L"kvb_version"), L"120.0.1");  // the 64-bit view when the 32-bit one has nothing
  EXPECT_EQ(Value(lines, L"xal_kvb_version"), L"(none)");
  EXPECT_EQ(Value(lines, L"HXB"), L"0");
  const std::vector<std::wstring> expected = {
      L"os", L"mid", L"midex", L"IsVirtual", L"idate_b", L"idate_w", L"cpu_name", L"cpu", L"ram_mb",
      L"WEI_SystemRating", L"WEI_Memory", L"WEI_Cpu", L"WEI_Disk", L"WEI_D3D", L"WEI_Graphics",
      L"ScAsDoradReg", L"ScAsDoradStatus", L"ScAsOtherReg", L"ScAsOtherList", L"ScAsOtherStatus",
      L"ScAvDoradReg", L"ScAvDoradStatus", L"ScAvOtherReg", L"ScAvOtherList", L"ScAvOtherStatus",
      L"ScFwDoradReg", L"ScFwDoradStatus", L"ScFwOtherReg", L"ScFwOtherList", L"ScFwOtherStatus",
      L"GChBrand", L"GTBBrand", L"GCHBitmap", L"GTBBitmap", L"kvb_version", L"HXB"};
  EXPECT_EQ(Keys(lines), expected);
  const std::wstring midex = Value(lines, L"midex");
  EXPECT_TRUE(std::regex_match(plx::platform::to_utf8(midex), std::regex("[0-9A-F]{64}")));
}

TEST(MachineFacts, ExperienceIndexLinesOnlyForAValidOrIncoherentAssessment) {
  struct Row {
    const char* name;
    Json::Value winsat;
    std::size_t lines;
  };
  Json::Value valid;
  valid["state"] = 2;
  valid["system_rating"] = 4.0;
  valid["cpu"] = 3.5;  // the other scores are missing
  Json::Value none_yet;
  none_yet["state"] = 0;
  none_yet["system_rating"] = 4.0;
  const Row rows[] = {{"incoherent", valid, 2}, {"state 0", none_yet, 0}, {"no class", Json::Value(), 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    plx::platform::machine_profile p;
    if (!row.winsat.isNull()) p.document["winsat"] = row.winsat;
    const FactsMachine machine(p);
    ReportLines lines;
    plx::stats::AppendWinsatScores(lines);
    EXPECT_EQ(lines.size(), row.lines);
    if (row.lines == 2) {
      EXPECT_EQ(lines, (ReportLines{L"WEI_SystemRating=4.0", L"WEI_Cpu=3.5"}));
    }
  }
}

Json::Value Product(int provider, const char* name, int state) {
  Json::Value v;
  v["provider"] = provider;
  v["name"] = name;
  v["state"] = state;
  v["guid"] = "{" + std::to_string(provider) + name + "}";
  return v;
}

TEST(MachineFacts, SecurityCenterLinesOfTheBrandAndTheOthers) {
  plx::platform::machine_profile p;
  Json::Value& products = p.document["security_center"]["products"];
  products.append(Product(4, "Dorad Free Antivirus", 0));
  products.append(Product(4, "Other\nAV", 1));  // a line break in a name becomes a blank
  for (int i = 0; i < 6; ++i) products.append(Product(1, ("Wall " + std::to_string(i)).c_str(), i % 2));
  products.append(Product(8, "dorad Spyware", 0));  // the company name without regard to case
  const FactsMachine machine(p);
  ReportLines lines;
  plx::stats::AppendSecurityCenterFacts(lines);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], L"ScAsDoradReg=1");
  EXPECT_EQ(lines[1], L"ScAsDoradStatus=on");
  EXPECT_EQ(lines[2], L"ScAsOtherReg=1");
  EXPECT_EQ(lines[4], L"ScAsOtherStatus=on,");
  const ReportLines av(lines.begin() + 5, lines.begin() + 10);
  EXPECT_EQ(av, (ReportLines{L"ScAvDoradReg=1", L"ScAvDoradStatus=on", L"ScAvOtherReg=2",
                             L"ScAvOtherList=Dorad Free Antivirus,Other AV,", L"ScAvOtherStatus=on,off,"}));
  EXPECT_EQ(lines[12], L"ScFwOtherReg=4");  // six products, the first four counted
  EXPECT_EQ(lines[13], L"ScFwOtherList=Wall 0,Wall 1,Wall 2,Wall 3,");
  EXPECT_EQ(lines[14], L"ScFwOtherStatus=on,off,on,off,");

  // A name shorter than the company name never matches; the brand's product in a state of no name has no
  // text, so it does not count as registered.
  plx::wsc::ProductList list(2);
  list[0].name = L"Dor";
  list[0].state = plx::wsc::on;
  list[1].name = L"Dorad Premium";
  list[1].state = 9;
  EXPECT_EQ(plx::stats::FindOwnWscState(list, L"Dorad"), L"");
  EXPECT_EQ(plx::stats::JoinWscStates(list), L"on,,");
}

TEST(MachineFacts, TheProcessorSignature) {
  // "GenuineIntel": EBX "Genu", EDX "ineI", ECX "ntel".
  auto leaves = [](std::uint32_t ecx1, std::uint32_t edx1, std::uint32_t ebx7, std::uint32_t ecx7) {
    plx::stats::CpuidLeaves c{};
    c.leaf0[0] = 0x16;
    c.leaf0[1] = 0x756E6547;
    c.leaf0[2] = 0x6C65746E;
    c.leaf0[3] = 0x49656E69;
    c.leaf1[0] = 0x000906EA;
    c.leaf1[2] = ecx1;
    c.leaf1[3] = edx1;
    c.leaf7[1] = ebx7;
    c.leaf7[2] = ecx7;
    return c;
  };
  constexpr std::uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
  constexpr std::uint32_t kUpToAvx = 1u | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 25) | (1u << 28);
  struct Row {
    plx::stats::CpuidLeaves cpuid;
    int level;
  };
  const Row rows[] = {
      {leaves(0, 0, 0, 0), 0},
      {leaves(0, kMmx, 0, 0), 1},
      {leaves(1u << 9, kMmx | kSse | kSse2, 0, 0), 3},  // SSSE3 without SSE3 stops at SSE2
      {leaves(kUpToAvx, kMmx | kSse | kSse2, 0, 0), 9},
      {leaves(kUpToAvx, kMmx | kSse | kSse2, 1u << 5, 0), 10},
      {leaves(kUpToAvx, kMmx | kSse | kSse2, (1u << 5) | (1u << 16), 2), 12},
      {leaves(kUpToAvx, kMmx | kSse | kSse2, (1u << 5), 2), 10},
  };
  for (const Row& row : rows) EXPECT_EQ(plx::stats::SimdLevel(row.cpuid), row.level);
  EXPECT_EQ(plx::stats::FormatCpuSignature(rows[3].cpuid, 12), "I9,c;ntel,906ea");
  // A blank top byte of EDX takes ECX's low byte; bytes of 32 or less in the word are "_".
  plx::stats::CpuidLeaves odd = rows[0].cpuid;
  odd.leaf0[3] = 0x20000000;
  odd.leaf0[2] = 0x00204178;
  EXPECT_EQ(plx::stats::FormatCpuSignature(odd, 1), "x0,1;xA__,906ea");
}

TEST(MachineFacts, TheNetworkNameAndAddressComeFromTheHostsFile) {
  const FactsMachine machine(plx::platform::machine_profile{});
  const auto etc = machine.machine.host_c("Windows/System32/drivers/etc");
  std::filesystem::create_directories(etc);
  std::ofstream(etc / "hosts") << "10.0.0.7 OTHER-PC\n";
  EXPECT_EQ(plx::stats::ReadNetworkIdentity().address, L"") << "the name does not resolve";
  EXPECT_EQ(plx::stats::ReadNetworkIdentity().name, L"");
  std::ofstream(etc / "hosts", std::ios::trunc) << "10.0.0.5 DORAD-PC\n10.0.0.9 dorad-pc\n";
  const plx::stats::NetworkIdentity identity = plx::stats::ReadNetworkIdentity();
  EXPECT_EQ(identity.address, L"10.0.0.5");
  EXPECT_EQ(identity.name, L"DORAD-PC");
}

TEST(MachineFacts, TheBrowserLauncherWithItsVersion) {
  const FactsMachine machine(plx::platform::machine_profile{});
  plx::rc::version_info info;
  const std::uint16_t version[4] = {2, 5, 300, 7};
  std::copy(version, version + 4, info.file_version);
  const auto image = plx::testing::build_pe(
      {{plx::rc::resource_id::of(plx::rc::k_rt_version), plx::rc::resource_id::of(1), 0x0409, plx::rc::build_version_block(info)}}, true);
  const auto host = machine.machine.host_c("Program Files/Dorad/Browser/launcher.exe");
  std::filesystem::create_directories(host.parent_path());
  plx::testing::write_file(host, image.bytes);
  const ReportLines lines = Facts();
  EXPECT_EQ(Value(lines, L"HXB"), L"1");
  EXPECT_EQ(Value(lines, L"HXBVersion"), L"2.5.300.7");
  std::filesystem::create_directories(machine.machine.host_c("Program Files/Dorad/Folder/launcher.exe"));
  EXPECT_EQ(Value(Facts(L"C:\\Program Files\\Dorad\\Folder"), L"HXB"), L"0");  // a folder of that name
}

TEST(MachineFacts, GoogleBrandCodesAndEventBitsOfTheMachine) {
  const FactsMachine machine(plx::platform::machine_profile{});
  const wchar_t* chrome = L"Software\\Google\\Update\\ClientState\\{8A69D345-D564-463c-AFF1-A69D9E530F96}";
  const wchar_t* toolbar = L"Software\\Google\\Update\\ClientState\\{F69EABDD-A4BB-4555-BE7E-1EA5F59BBA24}";
  plx::registry::set_string(HKEY_LOCAL_MACHINE, chrome, L"brand", L"GGLS", REG_SZ, KEY_WOW64_32KEY);
  plx::registry::set_string(HKEY_LOCAL_MACHINE, toolbar, L"brand", L"TBXX", REG_SZ, KEY_WOW64_64KEY);
  plx::registry::set_string(HKEY_LOCAL_MACHINE, chrome, L"reactivationbrand", L"RBRD", REG_SZ, KEY_WOW64_64KEY);
  const DWORD one = 1;
  const std::wstring rlz = L"Software\\Google\\Common\\Rlz\\";
  auto set = [&](const std::wstring& key, const wchar_t* name, REGSAM view) {
    plx::registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), name, &one, sizeof one, REG_DWORD, view);
  };
  set(rlz + L"StatefulEvents\\C\\", L"C1F", KEY_WOW64_32KEY);  // bit 4
  set(rlz + L"Events\\C\\", L"C2I", KEY_WOW64_64KEY);          // bit 15
  set(rlz + L"Events\\T\\", L"T4F", KEY_WOW64_32KEY);          // bit 6
  set(rlz + L"StatefulEvents\\_RBRD\\C\\", L"C2F", KEY_WOW64_32KEY);  // bit 12
  ReportLines lines;
  plx::stats::AppendBrowserBrandFacts(lines);
  EXPECT_EQ(lines, (ReportLines{L"GChBrand=GGLS", L"GTBBrand=TBXX", L"GCHBitmap=32784", L"GTBBitmap=64",
                                L"GCHReBrand=RBRD", L"GCHReBitmap=4096"}));
}

TEST(MachineFacts, AGoogleLineIsCutAtItsBuffer) {
  const FactsMachine machine(plx::platform::machine_profile{});
  const wchar_t* toolbar = L"Software\\Google\\Update\\ClientState\\{F69EABDD-A4BB-4555-BE7E-1EA5F59BBA24}\\";
  const std::wstring brand(2000, L'b');
  plx::registry::set_string(HKEY_LOCAL_MACHINE, toolbar, L"brand", brand.c_str(), REG_SZ, KEY_WOW64_32KEY);
  ReportLines lines;
  plx::stats::AppendBrowserBrandFacts(lines);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], L"GTBBrand=" + std::wstring(999 - 9, L'b'));
}

// The user hive is the one of the user who runs the brand's UI program: without that program its bits are 0.
TEST(MachineFacts, GoogleValuesOfTheUserWhoRunsTheBrandsUi) {
  const FactsMachine machine(plx::platform::machine_profile{});
  const std::wstring user = L"S-1-5-21-3623811015-3361044348-30300820-1001";
  const std::wstring chrome =
      user + L"\\Software\\Google\\Update\\ClientState\\{8A69D345-D564-463c-AFF1-A69D9E530F96}\\";
  ASSERT_TRUE(plx::registry::set_string(HKEY_USERS, chrome.c_str(), L"brand", L"USRB", REG_SZ, KEY_WOW64_64KEY));
  const DWORD one = 1;
  const std::wstring events = user + L"\\Software\\Google\\Common\\Rlz\\StatefulEvents\\C\\";
  ASSERT_TRUE(plx::registry::set_raw(HKEY_USERS, events.c_str(), L"C1I", &one, sizeof one, REG_DWORD,
                                     KEY_WOW64_64KEY));  // bit 1
  ReportLines without;
  plx::stats::AppendBrowserBrandFacts(without);
  EXPECT_EQ(without, (ReportLines{L"GChBrand=", L"GTBBrand=", L"GCHBitmap=0", L"GTBBitmap=0"}));

  const std::wstring ui = plx::branding::GetThisUiExeName();
  plx::testing::install_peer(machine.machine.host_c("Program Files/Dorad/" + plx::platform::to_utf8(ui)));
  std::wstring command = L"\"C:\\Program Files\\Dorad\\" + ui + L"\" wait";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ReportLines with;
  plx::stats::AppendBrowserBrandFacts(with);
  TerminateProcess(pi.hProcess, 1);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(with, (ReportLines{L"GChBrand=USRB", L"GTBBrand=", L"GCHBitmap=2", L"GTBBitmap=0"}));
}

}  // namespace
