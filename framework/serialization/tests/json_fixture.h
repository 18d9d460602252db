// The fixture of the JSON tests: both serialization modules on a fresh machine, gone with it, and helpers to
// write JSON text, convert through envelopes and catch error texts.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

#include "base/lifetime/exit_actions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "tests/support/machine_fixture.h"

namespace plx::serialization::testing {

class json_test : public plx::testing::machine_test {
 protected:
  std::shared_ptr<IBinSerializationModule> bin = BinSerialization();
  std::shared_ptr<IJsonConversionModule> json = JsonConversion();

  // The modules' handles belong to this test's machine: they go with it.
  void TearDown() override {
    bin.reset();
    json.reset();
    plx::lifetime::impl::at_exit_actions::run_actions_down_to(201007);
    machine_test::TearDown();
  }

  static Json::Value parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
  }
  static std::string text(const Json::Value& value) { return Json::FastWriter().write(value); }

  // The holder of the envelope {"type": type, "data": data}; the conversion's errors propagate.
  std::shared_ptr<IDataHolder> from_json(const std::string& type, const Json::Value& data) {
    return json->DataFromJson(json->WrapJsonEnvelope(data, type), true);
  }

  static std::string error_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

}  // namespace plx::serialization::testing
