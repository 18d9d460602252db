/*
 * Checks per-task properties, which are addressed by a path with a ***TaskGUID*** wildcard plus a
 * task id that takes the wildcard's place. The fixture declares defaults on the wildcard paths,
 * and the tests then write and read through ITaskProperties and look at the module's ordinary
 * getters to see what was really stored. When a resource module is passed, a label can be stored
 * as a reference to a string of that module. Failures are checked by return code and, for some, by
 * log line.
 */
#include "framework/settings/src/property/operations/task_properties.h"

#include <gtest/gtest.h>

#include "framework/settings/src/property/settings_module.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "platform/modules/modules.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::PropertyPath;
using plx::settings::testing::module_test;

constexpr const wchar_t* k_guid = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

class TaskProperties : public module_test {
 protected:
  // The defaults are declared on the wildcard form, so one declaration serves each task id. make()
  // comes first because it creates the module that receives them.
  void SetUp() override {
    module_test::SetUp();
    make();
    module->AddDefaultValueString(PropertyPath(L"pxcfg://settings/***TaskGUID***/Label"), L"Unnamed");
    module->AddDefaultValueString(PropertyPath(L"pxcfg://settings/***TaskGUID***/Comment"), L"");
    module->AddDefaultValueInt32(PropertyPath(L"pxcfg://settings/***TaskGUID***/Period"), 60);
    // GetModuleHandleW does not raise the module's reference count, so the handle must not be
    // freed.
    resources = GetModuleHandleW(nullptr);  // its string table: 1000 "Daily scan" to 1003 "Weekly scan"
  }
  plx::settings::ITaskProperties& tasks() { return module->GetTaskProperties(); }
  HMODULE resources = nullptr;
};

TEST_F(TaskProperties, ValuesRoundTripPerTask) {
  std::wstring text;
  EXPECT_EQ(tasks().GetString(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Label", &text), 0);
  EXPECT_EQ(text, L"Unnamed");  // the declared default
  std::int32_t period = 0;
  EXPECT_EQ(tasks().GetInt32(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Period", &period), 0);
  EXPECT_EQ(period, 60);

  EXPECT_EQ(tasks().SetString(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Label", L"Mine"), 0);
  EXPECT_EQ(tasks().SetInt32(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Period", 15), 0);
  EXPECT_EQ(tasks().GetString(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Label", &text), 0);
  EXPECT_EQ(text, L"Mine");
  EXPECT_EQ(tasks().GetInt32(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Period", &period), 0);
  EXPECT_EQ(period, 15);
  // Reading through the ordinary path shows where the value went: the wildcard section is replaced
  // by the task id, braces included.
  EXPECT_EQ(module->GetPropertyOrDefaultString(PropertyPath(std::wstring(L"pxcfg://settings/") + k_guid + L"/Label"), L""),
            L"Mine");
  // Another task still has the default.
  EXPECT_EQ(tasks().GetString(nullptr, L"{other}", L"pxcfg://settings/***TaskGUID***/Label", &text), 0);
  EXPECT_EQ(text, L"Unnamed");

  // "Seven!!" needs 8 characters with its terminator and the buffer has 5. The call answers 122
  // but still fills in the 4 characters that fit, "Seve", and terminates them.
  wchar_t buffer[5] = {};
  EXPECT_EQ(tasks().SetString(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Label", L"Seven!!"), 0);
  EXPECT_EQ(tasks().GetStringToBuffer(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Label", buffer, 5), 122);
  EXPECT_STREQ(buffer, L"Seve");
}

TEST_F(TaskProperties, LabelsReferToResourceStrings) {
  EXPECT_EQ(tasks().SetString(resources, k_guid, L"pxcfg://settings/***TaskGUID***/Label", L"Weekly scan"), 0);
  const PropertyPath stored(std::wstring(L"pxcfg://settings/") + k_guid + L"/Label");
  // "Weekly scan" is string 1003 of the module's table, so the reference "*@1003" is stored
  // instead of the text. Reading with the module turns it back into the text; reading with a null
  // module returns the reference as it is.
  EXPECT_EQ(module->GetPropertyOrDefaultString(stored, L""), L"*@1003");
  std::wstring text;
  EXPECT_EQ(tasks().GetString(resources, k_guid, L"pxcfg://settings/***TaskGUID***/Label", &text), 0);
  EXPECT_EQ(text, L"Weekly scan");
  EXPECT_EQ(tasks().GetString(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Label", &text), 0);
  EXPECT_EQ(text, L"*@1003");
  // Only Label and Comment refer to resources; a text with no resource string is stored as it is.
  EXPECT_EQ(tasks().SetString(resources, k_guid, L"pxcfg://settings/***TaskGUID***/Comment", L"Not a resource"), 0);
  EXPECT_EQ(module->GetPropertyOrDefaultString(PropertyPath(std::wstring(L"pxcfg://settings/") + k_guid + L"/Comment"), L""),
            L"Not a resource");
}

TEST_F(TaskProperties, FailuresAnswerCodes) {
  std::wstring text;
  std::int32_t number = 0;
  const std::wstring own = std::wstring(L"pxcfg://settings/") + k_guid + L"/Label";
  // This path names the task directly and has no declared default yet. Once the next line declares
  // one, the same call gets as far as the wildcard check and answers 87.
  EXPECT_EQ(tasks().GetString(nullptr, k_guid, own.c_str(), &text), 3);  // no default: 3 before any other check
  module->AddDefaultValueString(PropertyPath(own), L"d");
  EXPECT_EQ(tasks().GetString(nullptr, k_guid, own.c_str(), &text), 87);  // no wildcard
  // A count of exactly one also shows that the earlier call, answered with 3, did not write this
  // line.
  EXPECT_EQ(logged("Error getting task property"), 1u);
  EXPECT_EQ(tasks().SetString(nullptr, k_guid, own.c_str(), L"x"), 87);
  EXPECT_EQ(logged("Error setting task property"), 1u);
  EXPECT_EQ(tasks().GetString(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Undeclared", &text), 3);
  // A null task id is refused with 87 on reading and on writing, even though Period and Label have
  // defaults.
  EXPECT_EQ(tasks().GetInt32(nullptr, nullptr, L"pxcfg://settings/***TaskGUID***/Period", &number), 87);
  EXPECT_EQ(tasks().SetString(nullptr, nullptr, L"pxcfg://settings/***TaskGUID***/Label", L"x"), 87);
  // 1 << 33 is 8589934592, above the int32 limit of 2147483647. It goes in through the 64-bit
  // setter, as the task setter takes int32. The task read then answers -1 and neither cuts the
  // value down nor falls back to the default 60.
  ASSERT_EQ(module->SetPropertyInt64(PropertyPath(std::wstring(L"pxcfg://settings/") + k_guid + L"/Period"),
                                     std::int64_t{1} << 33),
            0);
  EXPECT_EQ(tasks().GetInt32(nullptr, k_guid, L"pxcfg://settings/***TaskGUID***/Period", &number), -1);
}

}  // namespace
