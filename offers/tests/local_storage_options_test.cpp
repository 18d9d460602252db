// config.def's options as the setup data store reads them: offers by product, the languages by edition,
// the components, the values that keep their current value, and a file that cannot be read.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

constexpr wchar_t kDef[] = L"C:\\Setup\\config.def";

class Options : public plx::testing::machine_test {
 protected:
  void Load(const std::string& text) {
    plx::files::set_file_content(kDef, text.data(), text.size(), plx::files::content_create_always);
    store_.LoadOptions(kDef);
  }
  LocalStorage store_;
};

TEST_F(Options, TheSupportedLanguagesFollowTheEditionsKeys) {
  struct Case {
    const char* name;
    std::int32_t edition;
    std::set<std::uint16_t> before;
    std::string mervik;
    std::set<std::uint16_t> after;
  };
  const std::vector<Case> cases = {
      {"list with a bad piece", 5, {}, "SupportedLanguages=1031, x ,1036,,70000\r\n", {1031, 1036}},
      {"all keeps the earlier set", 5, {1031}, "SupportedLanguages=all\r\n", {1031}},
      {"no key: every language", 5, {}, "", {}},
      {"edition 21 without its keys", 21, {}, "", {1033}},
      {"edition 21's own key", 21, {}, "SupportedLanguages_vantu=1049\r\n", {1049}},
      {"edition 19's own key", 19, {}, "VarnixLanguages=1045,1049\r\n", {1045, 1049}},
      {"the common key wins", 19, {}, "SupportedLanguages=1036\r\nVarnixLanguages=1045\r\n", {1036}},
      {"edition 22, nothing readable", 22, {}, "SupportedLanguages=a,b\r\n", {1033}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = LocalStorage();
    store_.edition = c.edition;
    store_.supported_languages = c.before;
    Load("[Mervik]\r\n" + c.mervik);
    EXPECT_EQ(store_.supported_languages, c.after);
  }
}

TEST_F(Options, EachOfferSubsectionReplacesItsOwnRecordOnly) {
  Load("[Offers.GoogleChrome]\r\nShowInIntro=2\r\nUseTryOffer=1\r\n"
       "[Offers.Kelvane]\r\nShowInPost=5\r\nDefaultState=0\r\nShowInIntroTimeout=1500\r\n");
  Load("[Offers.GoogleChrome]\r\nShowInComplete=1\r\n");
  ASSERT_EQ(store_.offer_options.size(), 2u);
  const LocalStorage::OfferOptions& chrome = store_.offer_options.at(L"GoogleChrome");
  EXPECT_EQ(chrome.show_in_intro, 0) << "the whole record is replaced";
  EXPECT_FALSE(chrome.use_try_offer);
  EXPECT_TRUE(chrome.show_in_complete);
  EXPECT_EQ(chrome.default_state, -1);
  EXPECT_EQ(chrome.show_in_intro_timeout, 3000);
  const LocalStorage::OfferOptions& kelvane = store_.offer_options.at(L"Kelvane");
  EXPECT_TRUE(kelvane.show_in_post);
  EXPECT_EQ(kelvane.default_state, 0);
  EXPECT_EQ(kelvane.show_in_intro_timeout, 1500);
}

TEST_F(Options, MissingKeysGiveTheirDefaultsOrKeepTheCurrentValue) {
  store_.ipm_server = L"ipm.earlier.test/?";
  store_.show_search_info = true;
  store_.new_uninstall_survey = 4;
  store_.new_uninstall_survey_url = L"https://survey.earlier.test/";
  store_.cancelable_install = true;
  store_.z4_blocking_stats = 3;
  Load("[Mervik]\r\n");
  EXPECT_EQ(store_.ipm_server, L"ipm.earlier.test/?");
  EXPECT_TRUE(store_.show_search_info);
  EXPECT_EQ(store_.new_uninstall_survey, 4);
  EXPECT_EQ(store_.new_uninstall_survey_url, L"https://survey.earlier.test/");
  EXPECT_FALSE(store_.cancelable_install);
  EXPECT_EQ(store_.z4_blocking_stats, 0);
  EXPECT_EQ(store_.auto_deployment_time_delta, 31536000);
  EXPECT_EQ(store_.minimal_components, (std::vector<std::wstring>{L"qis_shl_fil", L"qis_shl_web", L"qis_shl_bhv"}));
}

TEST_F(Options, TheFilesValuesReachTheStore) {
  store_.components[L"kept"] = 1;
  Load("[Mervik.Urls]\r\nIpmServer=ipm.config.test/?\r\n"
       "[Mervik]\r\nMinimalCmp=a,b\r\nShowDoradSearchInfo=0\r\nZ4BlockingStats=2\r\nReactiveMigration=1\r\n"
       "UninstallSurveyElement=6\r\nNewUninstallSurvey=0\r\nNewUninstallSurveyUrl=https://s.test/\r\n"
       "CancelableInstall=7\r\nAutoDeploymentTimeDelta=9000000000\r\n"
       "[Components]\r\nqis_fw=1\r\nqis_x=2\r\n");
  EXPECT_EQ(store_.ipm_server, L"ipm.config.test/?");
  EXPECT_EQ(store_.minimal_components, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_FALSE(store_.show_search_info);
  EXPECT_EQ(store_.z4_blocking_stats, 2);
  EXPECT_EQ(store_.reactive_migration, 1);
  EXPECT_EQ(store_.uninstall_survey_element, 6);
  EXPECT_EQ(store_.new_uninstall_survey, 0);
  EXPECT_EQ(store_.new_uninstall_survey_url, L"https://s.test/");
  EXPECT_TRUE(store_.cancelable_install);
  EXPECT_EQ(store_.auto_deployment_time_delta, 9000000000);
  EXPECT_EQ(store_.components, (std::map<std::wstring, std::uint32_t>{{L"kept", 1}, {L"qis_fw", 1}, {L"qis_x", 2}}));
}

TEST_F(Options, AFileThatCannotBeReadIsLoggedAndChangesNothing) {
  struct Case {
    std::int32_t edition;
    std::set<std::uint16_t> before;
    std::set<std::uint16_t> after;
  };
  // The English fallback of editions 19, 21 and 22 holds even without a file; a set already there stays.
  const std::vector<Case> cases = {{5, {}, {}}, {21, {}, {1033}}, {19, {1031}, {1031}}, {22, {}, {1033}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    plx::log::testing::calls().clear();
    store_ = LocalStorage();
    store_.edition = c.edition;
    store_.supported_languages = c.before;
    store_.z4_blocking_stats = 5;
    EXPECT_NO_THROW(store_.LoadOptions(L"C:\\Setup\\missing.def"));
    EXPECT_EQ(store_.z4_blocking_stats, 5);
    EXPECT_EQ(store_.supported_languages, c.after);
    std::size_t logged = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (call.level == 7 && call.site.rfind("LocalStor", 0) == 0 &&
          call.text.find("Error reading 'C:\\Setup\\missing.def'!") != std::string::npos) {
        ++logged;
      }
    }
    EXPECT_EQ(logged, 1u);
  }
}

}  // namespace
