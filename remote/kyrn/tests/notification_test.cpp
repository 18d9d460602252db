// The installer notification record read from its event JSON, the state names, and the JSON text writer's
// two forms.
#include "remote/kyrn/notification.h"

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "remote/kyrn/json_text.h"

namespace plx::lumic {
namespace {

// Reports malformed text as a test failure with the parser's message. EXPECT is used because the
// fatal ASSERT forms cannot stand in a function that returns a value.
Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

TEST(Notification, FromJsonReadsTheRecordAndOnlyThePartOfItsState) {
  struct row {
    const char* json;
    NotificationState state;
    bool progress;
    bool result;
  };
  // The last two columns say whether the progress and the result part are present. Only the part
  // named by the state is read: "progress" with a finished object yields no result. An empty
  // object counts as present, null as absent. "Finished" with a capital is Unknown, so its part is
  // skipped as well.
  const row rows[] = {
      {R"({})", NotificationState::Unknown, false, false},
      {R"({"state": "finished"})", NotificationState::Finished, false, false},
      {R"({"state": "finished", "finished": null})", NotificationState::Finished, false, false},
      {R"({"state": "progress", "finished": {"result": 1}})", NotificationState::Progress, false, false},
      {R"({"state": "progress", "progress": {}})", NotificationState::Progress, true, false},
      {R"({"state": "starting", "progress": {}, "finished": {}})", NotificationState::Starting, false, false},
      {R"({"state": "Finished", "finished": {"result": 1}})", NotificationState::Unknown, false, false},
      {R"({"state": "finished", "finished": {}})", NotificationState::Finished, false, true},
  };
  for (const row& r : rows) {
    const Notification n = FromJson(parse(r.json));
    EXPECT_EQ(ParseNotificationState(n.state), r.state) << r.json;
    EXPECT_EQ(n.progress.has_value(), r.progress) << r.json;
    EXPECT_EQ(n.result.has_value(), r.result) << r.json;
  }
}

TEST(Notification, FromJsonFillsEveryMemberAndDefaultsTheMissingOnes) {
  // The unknown member "extra" is ignored, and a null list is read as an empty one.
  const Notification finished = FromJson(parse(R"({"product_name": "av", "operation": "install",
      "state": "finished", "id": "7", "sub_id": "8", "extra": [1],
      "finished": {"result": 3, "restart_required": 1, "silent": true,
                   "changed_components": {"added": ["a", "b"], "removed": null}}})"));
  EXPECT_EQ(finished.product_name, "av");
  EXPECT_EQ(finished.operation, "install");
  EXPECT_EQ(finished.id, "7");
  EXPECT_EQ(finished.sub_id, "8");
  ASSERT_TRUE(finished.result);
  EXPECT_EQ(finished.result->result, 3);
  EXPECT_EQ(finished.result->restart_required, 1);
  EXPECT_TRUE(finished.result->silent);
  EXPECT_EQ(finished.result->changed_components.added, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(finished.result->changed_components.removed.empty());

  const Notification progress =
      FromJson(parse(R"({"state": "progress", "progress": {"overall_value": 40, "desc": "copying"}})"));
  ASSERT_TRUE(progress.progress);
  EXPECT_EQ(progress.progress->overall_value, 40);
  // product_value is not in the text and becomes 0; a missing string, like product_name below,
  // becomes empty.
  EXPECT_EQ(progress.progress->product_value, 0);
  // The JSON name of this member is "desc".
  EXPECT_EQ(progress.progress->description, "copying");
  EXPECT_TRUE(progress.product_name.empty());
}

TEST(Notification, AMemberOfTheWrongTypeRaisesTheConversionError) {
  // The wrong type sits at three depths: a top-level member, a member of the result and an element
  // of a list. Missing or null members get defaults, but a present value of another type is not
  // converted.
  for (const char* json : {R"({"state": 5})", R"({"state": "finished", "finished": {"result": "x"}})",
                           R"({"state": "finished", "finished": {"changed_components": {"added": [1]}}})"}) {
    EXPECT_THROW(FromJson(parse(json)), exceptions::error) << json;
  }
}

TEST(Notification, StateNamesAreComparedCaseSensitively) {
  EXPECT_EQ(ParseNotificationState(""), NotificationState::Unknown);
  EXPECT_EQ(ParseNotificationState("starting"), NotificationState::Starting);
  EXPECT_EQ(ParseNotificationState("progress"), NotificationState::Progress);
  EXPECT_EQ(ParseNotificationState("finished"), NotificationState::Finished);
  EXPECT_EQ(ParseNotificationState("Starting"), NotificationState::Unknown);
  // Nothing is trimmed: one trailing blank is enough to make the name unknown.
  EXPECT_EQ(ParseNotificationState("finished "), NotificationState::Unknown);
}

TEST(JsonText, TheIndentedFormHasOneTabPerLevelAndTheCompactOneLineEndsInALineFeed) {
  Json::Value one(Json::objectValue);
  one["a"] = 1;
  // This form puts blanks around the colon and has no line feed at the end, unlike the compact
  // one.
  EXPECT_EQ(ToJsonText(one, false), "{\n\t\"a\" : 1\n}");
  EXPECT_EQ(ToJsonText(one, true), "{\"a\":1}\n");
  const Json::Value nested = parse(R"({"b": {"c": [1, "x"]}, "d": null})");
  // A null member is written out and not dropped.
  EXPECT_EQ(ToJsonText(nested, true), "{\"b\":{\"c\":[1,\"x\"]},\"d\":null}\n");
}

}  // namespace
}  // namespace plx::lumic
