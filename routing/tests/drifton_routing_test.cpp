#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using plx::testing::machine_test;

class Driftons : public machine_test {
 protected:
  std::shared_ptr<IDriftonRouting> routing;

  void SetUp() override {
    machine_test::SetUp();
    routing = GetDriftonRouting();
  }
  std::vector<cookie_ptr> cookies;
  std::vector<monitor::drifton_handling_info_3> records;
  std::vector<bool> failures;

  cookie_ptr watch() {
    return routing->RegisterMonitorHandler(
        [this](const std::string&, const const_data_ptr&, const const_data_ptr&, const const_data_ptr&,
               const routing_parameters&, const monitor::drifton_handling_info_3& info, std::exception_ptr failure) {
          records.push_back(info);
          failures.push_back(failure != nullptr);
        });
  }

  // Appends the handler's name to the "string" output it finds.
  void add(const std::string& path, const std::string& name, bool throws = false) {
    cookies.push_back(routing->RegisterDriftonHandler(
        path,
        [name, throws](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&,
                       const routing_parameters&) {
          std::wstring before;
          const std::wstring* text = DataToString(output, before);
          output = MakeStringData((text ? plx::strings::ToUtf8(*text) + "," : std::string()) + name);
          if (throws) throw std::runtime_error(name + " fails");
        },
        name));
  }

  static std::string text_of(const data_ptr& output) {
    std::wstring buffer;
    const std::wstring* text = DataToString(output, buffer);
    return text ? plx::strings::ToUtf8(*text) : std::string();
  }
};

TEST_F(Driftons, AllMatchingHandlersRunInOrderSharingTheOutput) {
  const auto watching = watch();
  add("*", "star");
  add("a.b.*", "subtree");
  add("a.b.c", "exact");
  data_ptr output;
  data_ptr error;
  routing->SendDrifton("a.b.c", nullptr, output, error, {});
  EXPECT_EQ(text_of(output), "exact,subtree,star");
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].handledBy.size(), 3u);
  EXPECT_EQ(records[0].handledBy[0].description, "exact");
  EXPECT_EQ(records[0].handledBy[0].pathLevel, 3);
  EXPECT_EQ(records[0].handledBy[1].pathLevel, 2);
  EXPECT_EQ(records[0].handledBy[2].pathLevel, 0);
  EXPECT_FALSE(failures[0]);
}

TEST_F(Driftons, AThrowingHandlerStopsTheRestAndReachesTheSender) {
  const auto watching = watch();
  add("d", "first");
  add("d", "second", true);
  add("d", "third");
  data_ptr output;
  data_ptr error;
  EXPECT_THROW(routing->SendDrifton("d", nullptr, output, error, {}), std::runtime_error);
  EXPECT_EQ(text_of(output), "first,second");
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(records[0].activeHandler);
  EXPECT_EQ(records[0].activeHandler->description, "second");
  ASSERT_EQ(records[0].handledBy.size(), 1u);
  EXPECT_EQ(records[0].handledBy[0].description, "first");
  EXPECT_TRUE(failures[0]);
}

TEST_F(Driftons, NobodyRegisteredIsNoError) {
  data_ptr output;
  data_ptr error;
  EXPECT_NO_THROW(routing->SendDrifton("nobody", nullptr, output, error, {}));
  EXPECT_FALSE(output);
}

TEST_F(Driftons, AMonitorRegisteredDuringASendDoesNotSeeIt) {
  cookie_ptr late;
  cookies.push_back(routing->RegisterDriftonHandler(
      "late", [&](auto&&...) {
        if (!late) late = watch();
      }, "registers a monitor"));
  data_ptr output;
  data_ptr error;
  routing->SendDrifton("late", nullptr, output, error, {});
  EXPECT_TRUE(records.empty());
  routing->SendDrifton("late", nullptr, output, error, {});
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(Driftons, AMonitorRemovingItselfInsideItsCallReturnsAtOnce) {
  cookie_ptr self;
  int calls = 0;
  self = routing->RegisterMonitorHandler([&](auto&&...) {
    ++calls;
    self.reset();
  });
  data_ptr output;
  data_ptr error;
  routing->SendDrifton("m", nullptr, output, error, {});
  routing->SendDrifton("m", nullptr, output, error, {});
  EXPECT_EQ(calls, 1);
}

}  // namespace
