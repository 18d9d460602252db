// The uninstall survey through mervik.exe, from the product's control-panel entry: the uninstallation
// chosen on the action page's online page brings the survey; "It caused issues on my device" and two of its boxes submitted post one
// record each to the survey receiver (the update server's JSON collector, which the built-in survey address
// names), and the waiting page asks the product's user interface (its peer on the machine's RPC) for a
// solution. Its answer "uninstall" goes on to the consent and the uninstallation; "close-silent" ends the
// run as cancelled with the product left installed. Every page is pictured.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "tests/e2e/maintenance_road.h"
#include "tests/support/product_ui_peer.h"

namespace plx::e2e {
namespace {

constexpr char kSurveyPost[] = "POST /v4/receive/json/15";
constexpr char kCausedIssues[] = "\"It caused issues on my device\"";
constexpr int kCausedIssuesValue = 15;
// The endpoint of the product's user interface in the user's session, which the release's product (its company
// "Dorad") serves.
constexpr wchar_t kProductUi[] = L"DoradPxUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637";

// The id ("#btn_active_1_3") of the element whose own text is `text` (quoted), or of its nearest ancestor
// with one, in a dump of the tree (each line indented by its depth); "" when no line holds the text.
std::string IdAround(const std::string& dump, const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // "tag#id.class ...": the id when the line's element has one.
  const auto id_of = [](const std::string& line, std::size_t at) -> std::string {
    const std::size_t hash = line.find('#', at);
    if (hash == std::string::npos || hash > line.find_first_of(" .", at)) return "";
    return line.substr(hash, line.find_first_of(" .", hash) - hash);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) == std::string::npos) continue;
    std::size_t depth = lines[i].find_first_not_of(' ');
    if (std::string id = id_of(lines[i], depth); !id.empty()) return id;
    for (std::size_t j = i; j-- > 0;) {
      const std::size_t at = lines[j].find_first_not_of(' ');
      if (at >= depth) continue;
      depth = at;
      if (std::string id = id_of(lines[j], at); !id.empty()) return id;
    }
  }
  return "";
}

class GuiSurvey : public MaintenanceRoad {
 protected:
  // Installed, the survey on, and the product's user interface answering the waiting page with `answer`.
  void SetUpSurvey(const std::string& answer) {
    ASSERT_EQ(Install(), 0u) << EngineLog();
    LinkSetupPrograms();
    ASSERT_TRUE(ini::write_string(product_places().setup + L"\\config.def", L"Mervik", L"NewUninstallSurvey", L"1"));
    // The online action page at once, and a machine at a quarter of real speed: the page comes within the
    // action page's three-second wait, and the waiting page's three-second timer, which minimises the window,
    // does not tick while the product's answer is held for the picture.
    ASSERT_NO_FATAL_FAILURE(ServeMaintenancePages(0, 0.25));
    JsonTelemetryPosts();
    product_ui_ = std::make_unique<testing::product_ui_peer>(machine(), kProductUi, R"({"state": 5})");
    ASSERT_TRUE(product_ui_->ready());
    product_ui_->survey_answer(answer);
  }

  // The action page's uninstallation, the survey's first page pictured, "It caused issues on my device",
  // two of its boxes and "Submit and continue"; the waiting page then shows, pictured. The survey window, or
  // nullopt (with a failure).
  std::optional<session_window> AnswerTheSurvey(const InteractiveRun& run) {
    const std::optional<session_window> action = ActionPage(run, "action-online", true);
    if (!action || !Click(*action, "#uninstall_screen_uninstall")) return std::nullopt;
    std::string dump;
    const std::optional<session_window> survey = PageShowing(run, "PxBehav_Survey", &dump);
    if (!survey) return std::nullopt;
    std::string issues;
    if (!run.Eventually([&] {
          dump = Dump(*survey);
          issues = IdAround(dump, kCausedIssues);
          return HasBox(dump, "div#block_1") && !issues.empty();
        })) {
      ADD_FAILURE() << "no first page with the issues' entry\n" << dump << EngineLog();
      return std::nullopt;
    }
    EXPECT_NE(issues.find("#btn_active_1_"), std::string::npos) << issues;
    EXPECT_TRUE(Picture(*survey, "survey-first-page"));
    if (!Click(*survey, issues)) return std::nullopt;

    // The issues' page: its four boxes (shuffled) first; Submit waits for one of them.
    if (!run.Eventually([&] {
          dump = Dump(*survey);
          return HasBox(dump, "widget#btn_checkbox_9_2") && HasBox(dump, "#btn_send_9");
        })) {
      ADD_FAILURE() << "no page of issues\n" << dump << EngineLog();
      return std::nullopt;
    }
    EXPECT_NE(ElementLine(dump, "div#btn_send_9").find(":disabled"), std::string::npos) << dump;
    if (!Click(*survey, "#btn_checkbox_9_1") || !Click(*survey, "#btn_checkbox_9_2")) return std::nullopt;
    if (!run.Eventually([&] {
          dump = Dump(*survey);
          return Checked(dump, "widget#btn_checkbox_9_1") && Checked(dump, "widget#btn_checkbox_9_2") &&
                 ElementLine(dump, "div#btn_send_9").find(":disabled") == std::string::npos;
        })) {
      ADD_FAILURE() << "the boxes are not checked, or Submit stays disabled\n" << dump;
      return std::nullopt;
    }
    EXPECT_TRUE(Picture(*survey, "survey-issues"));
    // The product's answer waits until the waiting page is pictured.
    product_ui_->hold_surveys(true);
    if (!Click(*survey, "#btn_send_9")) return std::nullopt;
    EXPECT_EQ(product_ui_->wait_for_surveys(1).back(), R"({"p_scr":"issues"})");
    if (!run.Eventually([&] {
          dump = Dump(*survey);
          return HasBox(dump, "div#btn_send_20") && !HasBox(dump, "div#btn_send_9");
        })) {
      ADD_FAILURE() << "no waiting page\n" << dump;
      return std::nullopt;
    }
    EXPECT_TRUE(Picture(*survey, "survey-waiting"));
    product_ui_->hold_surveys(false);
    return survey;
  }

  // The survey's records that came, decoded; a failure for one that does not parse.
  std::vector<Json::Value> SurveyRecords() {
    std::vector<Json::Value> records;
    for (const auto& [request, body] : JsonTelemetryPosts()) {
      if (request.rfind(kSurveyPost, 0) != 0) continue;
      Json::Value value;
      std::istringstream in(body);
      Json::CharReaderBuilder reader;
      std::string errors;
      EXPECT_TRUE(Json::parseFromStream(reader, in, &value, &errors)) << errors << "\n" << body;
      records.push_back(value);
    }
    return records;
  }

  // The two records of the answers: the first page's click on the issues, then the issues' page's submit
  // with its two boxes.
  void ExpectTheTwoRecords() {
    std::vector<Json::Value> records = SurveyRecords();
    ASSERT_EQ(records.size(), 2u);
    std::string session;
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + 1));
      const Json::Value& record = records[i]["record"][0];
      EXPECT_EQ(record["event"]["type"].asInt(), 15);
      EXPECT_EQ(record["event"]["subtype"].asInt(), 2);
      EXPECT_EQ(record["installation"]["action"].asString(), "UNINSTALL");
      EXPECT_EQ(record["platform"]["os"].asString(), "WINDOWS");
      const Json::Value& feedback = record["feedback"];
      EXPECT_EQ(feedback["step"].asInt(), static_cast<int>(i + 1));
      EXPECT_EQ(feedback["lang"].asString(), "en-us");
      if (i == 0) session = feedback["session_id"].asString();
      EXPECT_EQ(feedback["session_id"].asString(), session) << "one survey, one session";
      EXPECT_TRUE(feedback["origin_product"]["version_app"].isString());
    }
    const Json::Value& first = records[0]["record"][0]["feedback"];
    EXPECT_EQ(first["step_name"].asString(), "survey-overview");
    ASSERT_EQ(first["sections"][0]["responses"].size(), 1u);
    EXPECT_EQ(first["sections"][0]["responses"][0]["value"].asInt(), kCausedIssuesValue);
    const Json::Value& second = records[1]["record"][0]["feedback"];
    EXPECT_EQ(second["step_name"].asString(), "survey-issue");
    EXPECT_EQ(second["sections"][0]["choices"].size(), 4u);
    const Json::Value& responses = second["sections"][0]["responses"];
    ASSERT_EQ(responses.size(), 2u) << responses.toStyledString();
    EXPECT_EQ(responses[0]["position"].asInt(), 1);
    EXPECT_EQ(responses[1]["position"].asInt(), 2);
    EXPECT_FALSE(second["sections"][0].isMember("text_feedback"));
  }

  // The product's user interface ends before the machine's processes.
  void TearDown() override {
    product_ui_.reset();
    MaintenanceRoad::TearDown();
  }

  std::unique_ptr<testing::product_ui_peer> product_ui_;
};

TEST_F(GuiSurvey, TheProductsAnswerUninstallGoesOnToTheUninstallationAndNothingIsLeft) {
  ASSERT_NO_FATAL_FAILURE(SetUpSurvey(R"({"action": "uninstall"})"));
  InteractiveRun run(ControlPanel(), {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(AnswerTheSurvey(run));
  ASSERT_NO_FATAL_FAILURE(Consent(run, "uninstall-consent"));

  std::string dump;
  const std::optional<session_window> result = PageShowing(run, "PxBehav_Outro", &dump);
  ASSERT_TRUE(result);
  // The setup's own programs, which this run holds open, go at the restart: the result page offers it.
  EXPECT_TRUE(HasBox(dump, "#restart_later")) << dump;
  EXPECT_TRUE(Picture(*result, "uninstall-result"));
  ASSERT_TRUE(Click(*result, "#restart_later"));
  EXPECT_EQ(run.Finish(), 0u) << EngineLog();
  ASSERT_NO_FATAL_FAILURE(ExpectTheTwoRecords());

  product_ui_.reset();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(Differences("uninstall"), "") << EngineLog();
  EXPECT_FALSE(ServiceRunning());
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{}) << EngineLog();
  ExpectNothingLeftOf(run.pid());
}

TEST_F(GuiSurvey, TheProductsAnswerCloseSilentEndsTheRunAsCancelledWithTheProductInstalled) {
  ASSERT_NO_FATAL_FAILURE(SetUpSurvey(R"({"action": "close-silent"})"));
  InteractiveRun run(ControlPanel(), {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(AnswerTheSurvey(run));
  EXPECT_EQ(run.Finish(), kCancelled) << EngineLog();
  ASSERT_NO_FATAL_FAILURE(ExpectTheTwoRecords());
  EXPECT_EQ(Differences("install"), "") << EngineLog();
  EXPECT_TRUE(ServiceRunning());
  ExpectNothingLeftOf(run.pid());
}

}  // namespace
}  // namespace plx::e2e
