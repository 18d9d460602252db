// The in-product-messaging address over a scripted engine: the whole address of a plain run, then a table of
// the sources that add, drop or change keys (scheme, install time, versions, language, the setup data's
// texts, the extra keys, the browser state, the offers store, the screen reader and the password manager),
// each checked by its keys and by the fixed key order; and the address without the engine.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "engine/gui/gui_globals.h"
#include "engine/gui/tests/support/recording_notify.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/tests/support/ipm_address.h"

namespace {

using plx::setup_testing::ipm_address;
using plx::setup_testing::ipm_key_order_fault;
using plx::setup_testing::read_ipm_address;

// One day in seconds, the unit of ipm_now_seconds() and of the install-time texts built from it.
constexpr std::int64_t kDay = 86400;

// The address's p_ram is the physical memory in MiB, so the expected text has to come from the
// machine the test runs on. The shift by 20 divides bytes by 1048576: 8589934592 bytes give
// "8192".
std::wstring TotalMiB() {
  MEMORYSTATUSEX memory{};
  // Windows refuses the call unless the structure's size is set first.
  memory.dwLength = sizeof(memory);
  EXPECT_TRUE(GlobalMemoryStatusEx(&memory));
  return std::to_wstring(memory.ullTotalPhys >> 20);
}

// Cleanup that accepts a missing key or value without failing, because the loop calls it after
// every case, including those that wrote nothing to the registry.
void DeleteValue(const std::wstring& key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
  RegDeleteValueW(opened, name);
  RegCloseKey(opened);
}

// The engine as the address asks it: scheme, install time, screen reader, groups and the UI's state answer.
class scripted_notify : public plx::gui_testing::recording_notify {
 public:
  // True stands for https. The element is kept so that a test can check that the caller's second
  // number reaches the engine.
  bool SgnIsIpmNotOverHttp(LocalStorage*, std::uint32_t element) override {
    asked_scheme_for = element;
    return https;
  }
  // The text is written whatever the status, and only a status of 0 makes the cases expect p_time.
  // The buffer is zeroed and then filled up to its length: "0" leaves 29 zeros in a buffer of 30,
  // while forty nines fill it completely and leave no terminating zero.
  int SgnGetString(void*, const wchar_t* path, wchar_t* buffer, std::uint32_t length) override {
    read_paths.push_back(path);
    read_lengths.push_back(length);
    std::fill(buffer, buffer + length, L'\0');
    std::copy_n(install_time.begin(), std::min<std::size_t>(install_time.size(), length), buffer);
    return install_time_status;
  }
  // Answers only for the "program" part and for groups not asked about as installed. A question
  // put any other way gets false, and the keys that depend on the group would then fail their
  // case.
  bool SgnIsGroupSelected(const std::wstring& part, const std::wstring& group, bool installed) override {
    return part == L"program" && !installed && selected.count(group) != 0;
  }
  // Each request is kept as its path, a space and the styled JSON of its input. Styled JSON ends
  // with a newline, which is why the expected text for the input true is "app.vaz.GetVAZState
  // true\n". When the UI does not answer, the output stays untouched but the request is still
  // recorded.
  bool SgnErUiRequest(const char* path, const Json::Value& input, Json::Value& output, Json::Value&) override {
    requests.push_back(std::string(path) + " " + input.toStyledString());
    if (!ui_answers) return false;
    output = ui_answer;
    return true;
  }
  // The code is handed out in both outcomes, but only codes above 1 count as an active reader: 0
  // and 1 give false, 10 gives true.
  bool SgnIsScreenReaderActive(std::int32_t* code) override {
    if (code) *code = reader_code;
    return reader_code > 1;
  }

  bool https = true;
  std::uint32_t asked_scheme_for = 0;
  int install_time_status = 1;  // the settings read fails unless a case says otherwise
  std::wstring install_time;
  std::vector<std::wstring> read_paths;
  std::vector<std::uint32_t> read_lengths;
  std::set<std::wstring> selected;
  bool ui_answers = false;
  Json::Value ui_answer;
  std::vector<std::string> requests;
  std::int32_t reader_code = 0;
};

// BuildIpmUrl takes no store, so the fixture publishes its own as the process-wide setup data for
// the length of a test. Tests that need another store publish it over this one.
class IpmUrl : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // Edition 1 is what the expected p_pro=0 comes from.
    storage.edition = 1;
    plx::mervik::PublishSetupData(&storage);
  }
  void TearDown() override {
    // Withdrawn before the fixture's members are destroyed, so that the published pointer does not
    // outlive the store.
    plx::mervik::PublishSetupData(nullptr);
    machine_test::TearDown();
  }
  // Static so that the table's lambdas can call it through an IpmUrl&: a protected non-static
  // member could not be reached through the base type from the derived test class. A failed
  // assertion leaves only this function; the loop notices it with HasFatalFailure().
  static void SetBrowserState(const std::wstring& text) {
    const std::wstring key = ProductRegistryRoot() + L"\\Dorad Bruncle";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"BrowserState", REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  // Declared before the store, which holds its address, so it is built first and destroyed last.
  scripted_notify notify;
  LocalStorage storage{&notify};
};

// Comparing the whole text catches any key that is added, lost or moved. The double's failing
// settings read keeps p_time and p_age out. Empty texts are not treated alike: p_hid, p_bld and
// p_scr stay with an empty value, while repoid, p_midex and p_acp are left out.
TEST_F(IpmUrl, APlainRunGivesTheWholeAddressInItsOrder) {
  const std::wstring url = BuildIpmUrl(2, 222);
  EXPECT_EQ(url, L"https://ipm.dorad.test/?action=2&p_elm=222&p_pro=0&p_osv=10.0&p_cpua=x64&p_lid=en-us&p_lan=1033"
                 L"&p_lng=en&p_hid=&p_bld=&p_scr=&p_sbi=0&p_ram=" + TotalMiB() +
                 L"&p_wndwidth=1010&p_wndheight=674&p_srid=0&p_pav=0");
  EXPECT_EQ(notify.asked_scheme_for, 222u);
  // The install time is read once, into 30 characters, from the product's settings.
  EXPECT_EQ(notify.read_paths, std::vector<std::wstring>{L"pxcfg://settings/Common/InstallTime"});
  EXPECT_EQ(notify.read_lengths, std::vector<std::uint32_t>{30});
  EXPECT_TRUE(notify.requests.empty()) << "the product's UI is asked only with the password manager";
}

// One row of the table: arrange changes the store and the double before the address is built, and
// the other members say what to find in it. A key in sent must also be in values, because the
// check of values is what proves the key is there before its sent text is read.
struct key_case {
  const char* name;
  std::function<void(IpmUrl&, LocalStorage&, scripted_notify&)> arrange;
  std::map<std::wstring, std::wstring> values;     // decoded values of keys that must be there
  std::set<std::wstring> absent;                   // keys that must not be there
  std::map<std::wstring, std::wstring> sent = {};  // values as they stand in the address
};

class IpmUrlKeys : public IpmUrl {};

TEST_F(IpmUrlKeys, EachSourceAddsDropsOrChangesItsKeysOnly) {
  const std::int64_t now = plx::setup_testing::ipm_now_seconds();
  // 907200 seconds are 10.5 days, which count as 10 whole days. The spare half day keeps p_age at
  // 10 however long the table takes to run.
  const std::wstring past = std::to_wstring(now - 10 * kDay - kDay / 2);  // ten and a half days ago
  const std::wstring future = std::to_wstring(now + 5 * kDay);
  const std::vector<key_case> cases = {
      {"the engine lists the element for http", [](IpmUrl&, LocalStorage&, scripted_notify& n) { n.https = false; },
       {}, {}},
      {"an install time ten days ago",
       [&](IpmUrl&, LocalStorage&, scripted_notify& n) { n.install_time_status = 0, n.install_time = past; },
       {{L"p_time", past}, {L"p_age", L"10"}}, {}},
      {"an install time in the future",
       [&](IpmUrl&, LocalStorage&, scripted_notify& n) { n.install_time_status = 0, n.install_time = future; },
       {{L"p_time", future}}, {L"p_age"}},
      {"an install time of 0",
       [](IpmUrl&, LocalStorage&, scripted_notify& n) { n.install_time_status = 0, n.install_time = L"0"; },
       {}, {L"p_time", L"p_age"}},
      {"an install time with trailing characters",
       [&](IpmUrl&, LocalStorage&, scripted_notify& n) { n.install_time_status = 0, n.install_time = past + L"x"; },
       {}, {L"p_time", L"p_age"}},
      {"an install time beyond 64 bits, cut at the 30 characters of the read",
       [](IpmUrl&, LocalStorage&, scripted_notify& n) { n.install_time_status = 0, n.install_time = std::wstring(40, L'9'); },
       {}, {L"p_time", L"p_age"}},
      {"an installation's new version, bit 31 clear",
       [](IpmUrl&, LocalStorage& s, scripted_notify&) {
         s.install_type = 1;
         // The word is 0x1A0129F2: the top byte gives 26, the next byte 1 and the low 16 bits
         // 10738.
         s.latest_program_version = (26u << 24) | (1u << 16) | 10738u;
         // A decoy: if the installed version were read for this install type, p_vep would be 3 and
         // p_vbd 7.
         s.installed_version = (3u << 24) | 7u;
       },
       {{L"p_vep", L"26"}, {L"p_ves", L"1"}, {L"p_vbd", L"10738"}}, {}},
      {"an update's installed version, bit 31 set",
       [](IpmUrl&, LocalStorage& s, scripted_notify&) {
         s.install_type = 2;
         // With bit 31 set the first number moves down to bit 16: 0x801A0005 gives 26, 0 and 5.
         // Read in the other layout, its top byte would give 128.
         s.installed_version = 0x80000000u | (26u << 16) | 5u;
         // The decoy of the opposite case, since install type 2 has to use the installed version.
         s.latest_program_version = (9u << 24) | 9u;
       },
       {{L"p_vep", L"26"}, {L"p_ves", L"0"}, {L"p_vbd", L"5"}}, {}},
      {"an unknown version", [](IpmUrl&, LocalStorage& s, scripted_notify&) { s.install_type = 2; }, {},
       {L"p_vep", L"p_ves", L"p_vbd"}},
      {"traditional Chinese", [](IpmUrl&, LocalStorage& s, scripted_notify&) { s.language = 1028; },
       {{L"p_lng", L"tw"}}, {}},
      {"German", [](IpmUrl&, LocalStorage& s, scripted_notify&) { s.language = 1031; }, {{L"p_lng", L"de"}}, {}},
      {"a language the machine cannot name", [](IpmUrl&, LocalStorage& s, scripted_notify&) { s.language = 0x0FFF; },
       {{L"p_lng", L"en"}}, {}},
      {"a sub-edition that looks like keys", [](IpmUrl&, LocalStorage& s, scripted_notify&) { s.sub_edition = L"a&p_pro=0"; },
       {{L"p_acp", L"a&p_pro=0"}, {L"p_pro", L"0"}}, {}, {{L"p_acp", L"a%26p_pro%3D0"}}},
      {"the setup data's texts",
       [](IpmUrl&, LocalStorage& s, scripted_notify&) {
         s.repository_id = L"r/1";
         s.fingerprint = L"F1 F2";
         s.machine_id = L"ABC";
         // The letter outside ASCII shows that escaping works on UTF-8 bytes: U+00FC is sent as
         // %C3%BC, and the space as %20.
         s.build_text = L"Bld \u00fc";
       },
       {{L"repoid", L"r/1"}, {L"p_hid", L"F1 F2"}, {L"p_midex", L"ABC"}, {L"p_bld", L"Bld \u00fc"}}, {},
       {{L"repoid", L"r%2F1"}, {L"p_hid", L"F1%20F2"}, {L"p_bld", L"Bld%20%C3%BC"}}},
      {"extra keys", [](IpmUrl&, LocalStorage& s, scripted_notify&) {
         // The value's own & and = must be escaped, or it would break into a second key named y.
         s.extra_ipm_params = {{L"zz", L"1"}, {L"a b", L"x&y=z"}};
       },
       {{L"a b", L"x&y=z"}, {L"zz", L"1"}}, {}, {{L"a b", L"x%26y%3Dz"}}},
      {"a browser state",
       [](IpmUrl& t, LocalStorage&, scripted_notify&) {
         // Each browser tests another form: lower-case "sp", upper-case "SP", a number under "sp"
         // that is passed over for the text under "SP", and an entry that is no object, which
         // keeps its name with nothing after the colon.
         t.SetBrowserState(LR"({"gc": {"sp": "px1"}, "ie": {"SP": "b&c"}, "ff": {"sp": 3, "SP": "up"}, "op": 1})");
       },
       {{L"p_dsp", L"gc:px1,ie:b&c,ff:up,op:"}}, {}, {{L"p_dsp", L"gc%3Apx1%2Cie%3Ab%26c%2Cff%3Aup%2Cop%3A"}}},
      {"a browser state that is no JSON", [](IpmUrl& t, LocalStorage&, scripted_notify&) { t.SetBrowserState(L"{gc"); },
       {}, {L"p_dsp"}},
      {"an empty offers store",
       [](IpmUrl&, LocalStorage& s, scripted_notify&) { s.offer_manager = std::make_shared<plx::offering::ProductManager>(); },
       {{L"p_adp", L"0000"}, {L"p_chs", L"5"}, {L"p_chr", L"0"}, {L"p_gccc", L"0"}, {L"p_sbi", L"0"}}, {}},
      {"a browser offered for re-activation and not yet answered",
       [](IpmUrl&, LocalStorage& s, scripted_notify&) {
         s.offer_manager = std::make_shared<plx::offering::ProductManager>();
         ASSERT_TRUE(s.offer_manager->CreateProduct(1));
         s.offer_manager->GetProduct(1)->try_offer = true;
       },
       {{L"p_chs", L"1"}, {L"p_chr", L"0"}, {L"p_gccc", L"0"}}, {}},
      {"a browser offered and declined",
       [](IpmUrl&, LocalStorage& s, scripted_notify&) {
         s.offer_manager = std::make_shared<plx::offering::ProductManager>();
         ASSERT_TRUE(s.offer_manager->CreateProduct(1));
         s.offer_manager->GetProduct(1)->offered = true;
         // Offered with state 0 gives p_chs 5, the same as an empty store; only the open offer of
         // the case above gives 1.
         s.offer_manager->GetProduct(1)->state = 0;
       },
       {{L"p_chs", L"5"}}, {}},
      {"a screen reader", [](IpmUrl&, LocalStorage&, scripted_notify& n) { n.reader_code = 10; }, {{L"p_srid", L"10"}},
       {}},
      {"the password manager in use",
       [](IpmUrl&, LocalStorage&, scripted_notify& n) {
         n.selected = {L"qis_cmp_pwdman"};
         n.ui_answers = true;
         // State 5 together with the registry flag gives 1 for both keys; the next case, state 3
         // without the flag, gives 0 for both.
         n.ui_answer["state"] = 5;
         const DWORD one = 1;
         ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, ProductRegistrySubkey().c_str(), L"VAZPwdsInVaultFlag",
                                   REG_DWORD, &one, sizeof(one)),
                   ERROR_SUCCESS);
       },
       {{L"p_pmpiv", L"1"}, {L"p_pmvs", L"1"}}, {}},
      {"the password manager below its in-use state",
       [](IpmUrl&, LocalStorage&, scripted_notify& n) {
         n.selected = {L"qis_cmp_pwdman"};
         n.ui_answers = true;
         n.ui_answer["state"] = 3;
       },
       {{L"p_pmpiv", L"0"}, {L"p_pmvs", L"0"}}, {}},
      {"a state that is no whole 32-bit number",
       [](IpmUrl&, LocalStorage&, scripted_notify& n) {
         n.selected = {L"qis_cmp_pwdman"};
         n.ui_answers = true;
         // Larger than 4294967295, so it fits no 32-bit integer, signed or unsigned, and must end
         // as 0.
         n.ui_answer["state"] = 5000000000.0;
       },
       {{L"p_pmvs", L"0"}}, {}},
      {"the product's UI does not answer",
       [](IpmUrl&, LocalStorage&, scripted_notify& n) { n.selected = {L"qis_cmp_pwdman"}; },
       {{L"p_pmpiv", L"0"}, {L"p_pmvs", L"0"}}, {}},
      {"passive mode", [](IpmUrl&, LocalStorage&, scripted_notify& n) { n.selected = {L"qis_gen_passivemode"}; },
       {{L"p_pav", L"1"}}, {L"p_pmpiv", L"p_pmvs"}},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own double and store, so only the registry can carry anything from one
    // case to the next.
    scripted_notify fresh;
    LocalStorage store{&fresh};
    store.edition = 1;
    plx::mervik::PublishSetupData(&store);
    c.arrange(*this, store, fresh);
    // An assertion that fails inside a lambda returns from the lambda alone, so the loop has to
    // stop the test itself.
    if (HasFatalFailure()) return;
    const std::wstring url = BuildIpmUrl(2, 222);
    const ipm_address address = read_ipm_address(url);
    EXPECT_EQ(address.scheme, fresh.https ? L"https" : L"http");
    EXPECT_EQ(address.server, L"ipm.dorad.test/?");
    std::vector<std::wstring> extra;
    // The order check is given the names of the extra keys, which are not part of the fixed set.
    for (const auto& [key, value] : store.extra_ipm_params) extra.push_back(key);
    EXPECT_EQ(ipm_key_order_fault(address.names(), extra), "");
    for (const auto& [key, value] : c.values) {
      // A fatal check, because the lines after it read the key that was found.
      ASSERT_NE(address.find(key), nullptr) << plx::strings::to_narrow_utf8(key);
      EXPECT_EQ(address[key], value) << plx::strings::to_narrow_utf8(key);
    }
    for (const auto& [key, value] : c.sent) EXPECT_EQ(address.find(key)->sent, value) << plx::strings::to_narrow_utf8(key);
    for (const std::wstring& key : c.absent) EXPECT_EQ(address.find(key), nullptr) << plx::strings::to_narrow_utf8(key);
    // Exactly one request is expected, also when the UI refuses to answer.
    if (fresh.selected.count(L"qis_cmp_pwdman")) {
      EXPECT_EQ(fresh.requests, std::vector<std::string>{"app.vaz.GetVAZState true\n"});
    }
    // Whatever a case adds, the caller's numbers and the edition's code stand where they belong.
    EXPECT_EQ(address.keys[0].name + L"=" + address.keys[0].value, L"action=2");
    EXPECT_EQ(address[L"p_pro"], L"0");
    // The fixture's store goes back before this case's store leaves scope, so the global never
    // points at a destroyed object between cases.
    plx::mervik::PublishSetupData(&storage);
    DeleteValue(ProductRegistryRoot() + L"\\Dorad Bruncle", L"BrowserState");
    // A flag left behind would reach the next case, which expects p_pmpiv to be 0.
    DeleteValue(ProductRegistrySubkey(), L"VAZPwdsInVaultFlag");
  }
}

TEST_F(IpmUrl, WithoutTheEngineTheAddressIsHttpAndTheInstallTimeIsNow) {
  // This store has no engine to ask. The time is therefore the current one, and the test can only
  // bracket it between two clock readings; the age is 0.
  LocalStorage alone;
  alone.edition = 1;
  alone.extra_ipm_params = {{L"k", L"v"}};
  plx::mervik::PublishSetupData(&alone);
  const std::int64_t before = plx::setup_testing::ipm_now_seconds();
  const ipm_address address = read_ipm_address(BuildIpmUrl(-1, 7));
  const std::int64_t after = plx::setup_testing::ipm_now_seconds();
  EXPECT_EQ(address.scheme, L"http");
  EXPECT_EQ(address[L"action"], L"-1");
  EXPECT_EQ(address[L"p_elm"], L"7");
  const std::int64_t time = std::stoll(address[L"p_time"]);
  EXPECT_GE(time, before);
  EXPECT_LE(time, after);
  EXPECT_EQ(address[L"p_age"], L"0");
  EXPECT_EQ(address[L"p_srid"], L"0");
  EXPECT_EQ(address[L"p_pav"], L"0");
  EXPECT_EQ(address[L"k"], L"v");
  EXPECT_EQ(ipm_key_order_fault(address.names(), {L"k"}), "");
  EXPECT_EQ(address.find(L"p_pmpiv"), nullptr);

  // Outside a run (no setup data at all) the built-in server answers the same way.
  plx::mervik::PublishSetupData(nullptr);
  const ipm_address outside = read_ipm_address(BuildIpmUrl(1, 2));
  EXPECT_EQ(outside.scheme, L"http");
  EXPECT_EQ(outside.server, L"ipm.dorad.test/?");
  EXPECT_EQ(ipm_key_order_fault(outside.names()), "");
}

}  // namespace
