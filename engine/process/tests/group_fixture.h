// A run with its services and a product definition built by the test through the script model's reader:
// part definitions made of named groups (each group's XML children given), an optional selection tree and
// part-level action lists, every log line recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "offers/local_storage.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik::testing {

struct GroupXml {
  GroupXml(std::string name, std::string inner, std::string attributes = "")
      : name(std::move(name)), inner(std::move(inner)), attributes(std::move(attributes)) {}
  std::string name;
  std::string inner;       // the group element's children
  std::string attributes;  // e.g. " important='1'"
};

// Answers the blacklist from a set instead of the setup operations' slot.
class GroupProcess : public MervikProcess {
 public:
  bool IsAutoDeploymentBlacklisted(const std::wstring& group) override { return blacklist.count(group) != 0; }
  std::set<std::wstring> blacklist;
};

class GroupRun : public plx::testing::machine_test {
 public:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    files::create_directories(L"C:\\P\\setup");
    process_ = std::make_unique<GroupProcess>();
    process_->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(process_->Init(), 0u);
    process_->SetGroupDefinitions(std::make_unique<GroupDefinitions>());
  }
  void TearDown() override {
    process_->Shutdown();
    process_.reset();
    machine_test::TearDown();
  }

  // Loads part `part` holding `groups`; `tree` names the selection tree's nodes (none: no tree).
  void Define(const std::wstring& part, const std::vector<GroupXml>& groups, const std::vector<std::string>& tree = {},
              const std::string& part_actions = "", const std::string& product_extra = "") {
    const std::string type = platform::to_utf8(part);
    std::string xml = "<products><product-defs><product><part-list><part type='" + type + "'>";
    if (!tree.empty()) {
      xml += "<selection-tree>";
      for (const std::string& node : tree) xml += "<node name='" + node + "'/>";
      xml += "</selection-tree>";
    }
    xml += product_extra + "</part></part-list></product></product-defs><pkg-defs><pkg name='pkg_" + type + "'>";
    for (const GroupXml& group : groups) xml += "<group name='" + group.name + "'/>";
    xml += "</pkg></pkg-defs><part-defs><part type='" + type + "'><pkg-list><pkg name='pkg_" + type +
           "'/></pkg-list>" + part_actions + "</part></part-defs><group-defs>";
    for (const GroupXml& group : groups) {
      xml += "<group name='" + group.name + "'" + group.attributes + ">" + group.inner + "</group>";
    }
    xml += "</group-defs></products>";
    const std::vector<std::uint8_t> bytes(xml.begin(), xml.end());
    ASSERT_EQ(process_->group_definitions()->Load(part, bytes, process_->state()), 0) << xml;
  }

  static std::size_t Logged(const std::string& text, int level = -1) { return testing::Logged(text, level); }

  bool Flag(const GroupMapsByPart& maps, const std::wstring& group, const std::wstring& part = L"program") {
    return GroupFlag(maps, part, group);
  }
  bool Selected(const std::wstring& group, const std::wstring& part = L"program") {
    return Flag(state().selected_groups, group, part);
  }
  bool Hidden(const std::wstring& group, const std::wstring& part = L"program") {
    return Flag(state().hidden_groups, group, part);
  }

  GroupProcess& process() { return *process_; }
  MervikState& state() { return process_->state(); }
  SetupIni& ini() { return process_->setup_state().setup_ini; }
  LocalStorage& storage() { return *process_->local_storage(); }

 private:
  std::unique_ptr<GroupProcess> process_;
};

}  // namespace plx::mervik::testing
