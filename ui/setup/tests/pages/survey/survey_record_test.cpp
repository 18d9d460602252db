// The survey's records as the survey receiver gets them, parsed with jsoncpp: "Something else" on page 1
// (its position by edition, value 42, page 10 shown without a product call), a submit with boxes and text
// outside the Basic Multilingual Plane, the fields of every part; a receiver answering 500 is logged and the
// survey goes on; an empty survey address still makes the record.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/environment/os_version.h"
#include "base/log/tests/recording_logger.h"
#include "framework/strings/conversions.h"
#include "ui/setup/tests/pages/survey/survey_page_fixture.h"

// Drives the survey page by clicks on the GUI and then reads back what the local receiver got, as
// parsed JSON. The record tests share one walk: show the page, look a choice up by its value,
// click it, wait for the uploads, and only then take the records. The parts that do not depend on
// the choice are checked by one helper, the feedback part by each test. The two failure tests look
// for the send's error in the recorded log, where the record follows the message.
PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::setup_testing::survey_page_test;

// A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or b.
// It is used with regex_match, which must cover the whole string, so braces or blanks around the
// id fail too.
const std::regex kGuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// FILETIME counts 100-nanosecond ticks from 1601; the subtraction moves the start to 1970 and the
// division gives milliseconds, so 116444736000010000 ticks give 1. The high half is widened before
// the shift, since shifting a 32-bit value by 32 is undefined.
std::int64_t NowMs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - 116444736000000000) / 10000;
}

// The parts every record carries, the same for each.
void ExpectCommonParts(const Json::Value& record, std::int32_t edition, int time_zone = 0) {
  // A failed ASSERT here leaves only this helper and the calling test goes on; the guards protect
  // the indexing that follows them in this function.
  ASSERT_TRUE(record.isObject());
  ASSERT_EQ(record["record"].size(), 1u);
  const Json::Value& entry = record["record"][0];
  const Json::Value& event = entry["event"];
  EXPECT_TRUE(std::regex_match(event["request_id"].asString(), kGuid)) << event["request_id"];
  ASSERT_TRUE(event["time"].isIntegral());
  // The tolerance is one hour either way, in milliseconds, so a time in seconds or in local time
  // of another zone would fail, while a slow run does not.
  EXPECT_NEAR(static_cast<double>(event["time"].asInt64()), static_cast<double>(NowMs()), 3'600'000.0);
  EXPECT_EQ(event["subtype"].asInt(), 2);
  EXPECT_EQ(event["type"].asInt(), 15);
  // Compared as a whole object, so a further member beside "action" fails as well.
  EXPECT_EQ(entry["installation"], [] {
    Json::Value v;
    v["action"] = "UNINSTALL";
    return v;
  }());
  const Json::Value& platform = entry["platform"];
  EXPECT_EQ(platform["os"], "WINDOWS");
  EXPECT_EQ(platform["version"], "10.0");
  EXPECT_EQ(platform["lang"], "en-US");
  EXPECT_TRUE(platform["time_zone"].isIntegral());
  EXPECT_EQ(platform["time_zone"].asInt(), time_zone) << "UTC = local time + bias";
  EXPECT_EQ(platform["build"].asString(), std::to_string(plx::environment::os_version::get_build_number()));
  EXPECT_EQ(platform["architecture"], "X64");
  const Json::Value& product = entry["product"];
  EXPECT_EQ(product["version_app"], "-1.-1.-1") << "no installed version is known";
  EXPECT_EQ(product["id"].asInt(), 9998);
  // This edition stays 1 whatever edition the test runs with; the edition under test is expected
  // in "origin_product" below.
  EXPECT_EQ(product["edition"].asInt(), 1);
  const Json::Value& origin = entry["feedback"]["origin_product"];
  EXPECT_EQ(origin["version_app"], "-1.-1.-1");
  EXPECT_EQ(origin["edition"].asInt(), edition);
  EXPECT_EQ(origin["id"].asInt(), 1) << "editions 1 and 14";
  const Json::Value& identity = entry["identity"];
  EXPECT_TRUE(identity["guid"].isString());
  EXPECT_TRUE(identity["hwid"].isString());
  EXPECT_TRUE(std::regex_match(identity["endpoint_id"].asString(), std::regex("[0-9a-fA-F-]{36}")))
      << identity["endpoint_id"];
  EXPECT_EQ(identity["fingerprint"].asString().size(), 32u) << identity["fingerprint"];
}

// A choice as pairs of numbers (a parsed record's numbers may come back of another JSON number type).
std::vector<std::pair<std::uint32_t, std::int32_t>> Pairs(const Json::Value& list) {
  std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
  for (const Json::Value& item : list) {
    // An item with a third member, or with one missing, is reported here but still added, so the
    // caller's comparison also shows its numbers.
    EXPECT_EQ(item.size(), 2u) << item;
    pairs.emplace_back(item["position"].asUInt(), item["value"].asInt());
  }
  return pairs;
}
using PairList = std::vector<std::pair<std::uint32_t, std::int32_t>>;

class SurveyRecords : public survey_page_test {
 protected:
  void declare_receiver() override {}  // each test counts its records
  // "Something else" on page 1: its record, page 10 and no product call.
  void something_else(std::uint32_t expected_position, int time_zone) {
    // The peer runs with an answer ready although no call is expected: a call made by mistake
    // would reach it and be seen at the end.
    const auto peer = start_product_ui();
    peer->survey_answer(R"({"action": "close-silent"})");
    plx::testing::net::expect_survey_posts(receiver, 1);
    PxBehav_Survey* survey = show_survey();
    ASSERT_NE(survey, nullptr);
    const std::uint32_t position = position_of(survey, 1, 42);
    EXPECT_EQ(position, expected_position);
    engine_click(active_id(1, position).c_str());
    EXPECT_EQ(shown_page(survey), 10u);
    wait_for_uploads(survey);
    const std::vector<Json::Value> got = records();
    ASSERT_EQ(got.size(), 1u);
    ExpectCommonParts(got[0], edition(), time_zone);
    const Json::Value& feedback = got[0]["record"][0]["feedback"];
    EXPECT_EQ(feedback["session_id"].asString(), survey->SessionId());
    EXPECT_TRUE(std::regex_match(feedback["session_id"].asString(), kGuid));
    EXPECT_EQ(feedback["step"].asInt(), 1);
    EXPECT_EQ(feedback["step_name"], "survey-overview");
    EXPECT_EQ(feedback["lang"], "en-us");
    ASSERT_EQ(feedback["sections"].size(), 1u);
    const Json::Value& section = feedback["sections"][0];
    EXPECT_EQ(Pairs(section["responses"]), (PairList{{expected_position, 42}}));
    // "Something else" is the last arrow of the page, so its position is also the number of
    // choices: 7 of 7 in edition 1, 6 of 6 in edition 14.
    ASSERT_EQ(section["choices"].size(), expected_position) << "every arrow of the page";
    for (Json::ArrayIndex i = 0; i < section["choices"].size(); ++i)
      EXPECT_EQ(section["choices"][i]["position"].asUInt(), i + 1);
    // A page without a text field leaves the member out instead of sending an empty string.
    EXPECT_FALSE(section.isMember("text_feedback"));
    EXPECT_EQ(frame_answer(), 0) << "the survey goes on";
    // The peer is finished before its calls are counted, so that the empty list speaks for its
    // whole run.
    peer->finish();
    EXPECT_TRUE(peer->wait_for_surveys(0).empty()) << "no product call";
  }
};

// Another edition on a machine 150 minutes east of UTC.
class OtherEditionSurveyRecords : public SurveyRecords {
 protected:
  std::int32_t edition() const override { return 14; }
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = SurveyRecords::profile();
    // The profile counts minutes east of UTC as positive, the record carries the bias with the
    // opposite sign: 12:30 local time is 10:00 UTC, which is 12:30 + (-150) minutes.
    p.document["timezone_bias_minutes"] = 150;
    return p;
  }
};

TEST_F(SurveyRecords, SomethingElseSendsItsPositionAndShowsTheFreeTextPage) { something_else(7, 0); }
TEST_F(OtherEditionSurveyRecords, SomethingElseSendsItsPositionAndShowsTheFreeTextPage) { something_else(6, -150); }

TEST_F(SurveyRecords, ASubmitSendsTheCheckedBoxesAndTheTextInUtf8) {
  const auto peer = start_product_ui();
  peer->survey_answer(R"({"action": "show"})");
  // Two records: the arrow clicked on page 1 sends the first, the submit of page 9 the second.
  plx::testing::net::expect_survey_posts(receiver, 2);
  PxBehav_Survey* survey = show_survey();
  ASSERT_NE(survey, nullptr);
  const std::uint32_t issues = position_of(survey, 1, 15);
  engine_click(active_id(1, issues).c_str());
  ASSERT_EQ(shown_page(survey), 9u);
  const std::uint32_t slow = position_of(survey, 9, 16);
  const std::uint32_t crashes = position_of(survey, 9, 17);
  engine_click(checkbox_id(9, slow).c_str());
  engine_click(checkbox_id(9, crashes).c_str());
  // With Windows' 16-bit wchar_t the last two characters are surrogate pairs, while the first two
  // non-ASCII ones take a single unit each.
  const std::wstring typed = L"Zu langsam \u00e4 \u20ac \U0001F600 \U00020BB7";
  set_text(L"page_answer_9", typed);
  engine_click(L"btn_send_9");
  EXPECT_EQ(shown_page(survey), 20u) << "the action asks the product";
  EXPECT_EQ(peer->wait_for_surveys(1).back(), R"({"p_scr":"issues_other"})") << "with text";
  wait_for_uploads(survey);

  const std::vector<Json::Value> got = records();
  ASSERT_EQ(got.size(), 2u);
  for (const Json::Value& record : got) ExpectCommonParts(record, 1);
  const Json::Value& first = got[0]["record"][0]["feedback"];
  EXPECT_EQ(Pairs(first["sections"][0]["responses"]), (PairList{{issues, 15}}));
  const Json::Value& second = got[1]["record"][0]["feedback"];
  // The session id ties the records of one survey together; the request id is new for each record.
  EXPECT_EQ(second["session_id"], first["session_id"]);
  EXPECT_NE(got[1]["record"][0]["event"]["request_id"], got[0]["record"][0]["event"]["request_id"]);
  EXPECT_EQ(second["step"].asInt(), 2);
  EXPECT_EQ(second["step_name"], "survey-issue");
  const Json::Value& section = second["sections"][0];
  ASSERT_EQ(section["choices"].size(), 4u) << "the four boxes";
  std::vector<std::int32_t> values;
  for (const Json::Value& c : section["choices"]) values.push_back(c["value"].asInt());
  // Sorted because the test relies on which boxes are sent, not on their order on the page.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::int32_t>{12, 16, 17, 18}));
  PairList responses = Pairs(section["responses"]);
  std::sort(responses.begin(), responses.end());
  PairList expected{{slow, 16}, {crashes, 17}};
  // The expected pairs need sorting too: whether 16 or 17 has the lower position is only known
  // from the page.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(responses, expected);
  EXPECT_EQ(section["text_feedback"].asString(), plx::strings::to_narrow_utf8(typed));
  // U+20BB7 is the pair D842 DFB7 in UTF-16. Joined before encoding it gives these four bytes;
  // encoding each half by itself would give six others. The literal checks this without relying on
  // the conversion function used in the line above.
  EXPECT_EQ(section["text_feedback"].asString().substr(section["text_feedback"].asString().size() - 4),
            "\xF0\xA0\xAE\xB7") << "four bytes above the plane";
  // The compact form: no indentation on the wire.
  EXPECT_EQ(plx::testing::net::survey_bodies(receiver)[1].find('\n'), std::string::npos);
}

class SurveyReceiverFails : public survey_page_test {
 protected:
  void declare_receiver() override {}
};

TEST_F(SurveyReceiverFails, A500IsLoggedAndTheSurveyGoesOn) {
  plx::testing::net::expect_survey_posts(receiver, 1, 500);
  PxBehav_Survey* survey = show_survey();
  ASSERT_NE(survey, nullptr);
  engine_click(active_id(1, position_of(survey, 1, 1)).c_str());
  EXPECT_EQ(shown_page(survey), 2u) << "the survey goes on";
  wait_for_uploads(survey);
  // The receiver got the record even though it answered with an error, and the failed send was not
  // repeated.
  ASSERT_EQ(records().size(), 1u);
  const std::string expected = "Uninstall servey failed to sent to '" + receiver.url(plx::testing::net::k_survey_path) +
                               "' with code 0, status 500\r\n";
  bool logged = false;
  // rfind with position 0 matches only at the start of the text, so this is a prefix test. The
  // message, the site and the level must all fit before the record's content is looked for.
  for (const auto& call : plx::log::testing::calls_snapshot())
    if (call.text.rfind(expected, 0) == 0 && call.site.rfind("survey|", 0) == 0 && call.level == plx::log::level::error)
      logged = call.text.find("\"UNINSTALL\"") != std::string::npos;  // the styled record follows
  EXPECT_TRUE(logged);
  EXPECT_EQ(frame_answer(), 0);
}

class SurveyWithoutAddress : public survey_page_test {
 protected:
  // The address is cleared after the base's installation, so it is the store left by that step
  // that has none.
  void install_engine() override {
    survey_page_test::install_engine();
    store().new_uninstall_survey_url.clear();
  }
};

TEST_F(SurveyWithoutAddress, TheRecordIsStillMadeAndItsFailureLogged) {
  PxBehav_Survey* survey = show_survey();
  ASSERT_NE(survey, nullptr);
  engine_click(active_id(1, position_of(survey, 1, 5)).c_str());
  EXPECT_EQ(shown_page(survey), 5u);
  wait_for_uploads(survey);
  bool logged = false;
  // The prefix stops before the code's number, which is left open here; only the status is fixed,
  // at 0, as no server answered. With no receiver to ask, the log is the one place where the
  // record can be seen.
  for (const auto& call : plx::log::testing::calls_snapshot())
    if (call.text.rfind("Uninstall servey failed to sent to '' with code ", 0) == 0)
      logged = call.text.find("\"survey-overview\"") != std::string::npos && call.text.find(", status 0\r\n") != std::string::npos;
  EXPECT_TRUE(logged) << "the record is made and its send fails";
}

}  // namespace
