// The uninstall survey page under test: the running setup window over the real engine (the page commands'
// fixture: its settings, its screen-reader detection, its request to the product's UI over the machine's RPC,
// which the product UI's peer serves), on a machine whose clock runs ten times real speed, showing page 10 of
// an uninstallation, and the survey receiver on the strict local update server that the setup data's survey
// address names. The survey's behaviour and its elements are read and clicked on the GUI thread.
//
// Thread safety: the test's thread is the engine thread; elements, the behaviour and the store are used on
// the GUI thread through gui().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "tests/support/network/survey_receiver.h"
#include "ui/setup/pages/survey/px_behav_survey.h"
#include "ui/setup/tests/app/commands_fixture.h"

namespace plx::setup_testing {

class survey_page_test : public commands_test {
 protected:
  // Override for another edition (read when the GUI starts).
  virtual std::int32_t edition() const { return 1; }
  // The receiver's declarations before the GUI starts: here any number of records; override to count them.
  virtual void declare_receiver() { testing::net::expect_survey_posts(receiver, -1); }

  platform::machine_profile profile() const override {
    platform::machine_profile p = commands_test::profile();
    p.time_scale = 10;  // the 3-second timer ticks in a moment of real time
    return p;
  }
  void install_engine() override {
    commands_test::install_engine();
    LocalStorage& s = store();
    s.edition = edition();
    state().edition = edition();
    s.install_type = 5;
    s.language = 1033;
    s.new_uninstall_survey_url = plx::strings::to_wide_utf8(receiver.url(testing::net::k_survey_path));
    declare_receiver();
  }
  void TearDown() override {
    commands_test::TearDown();  // the GUI ends first: the survey waits for its uploads
    receiver.stop();
    for (const std::string& failure : receiver.failures()) ADD_FAILURE() << "survey receiver: " << failure;
  }

  // Shows (or reloads) the survey page and answers its attached behaviour.
  PxBehav_Survey* show_survey() {
    show(plx::mervik::kPageSurvey);
    PxBehav_Survey* found = nullptr;
    EXPECT_TRUE(eventually([&] {
      gui([&] {
        found = dynamic_cast<PxBehav_Survey*>(app()->FindBehaviour("PxBehav_Survey"));
        if (found && !found->IsAttached()) found = nullptr;
      });
      return found != nullptr;
    })) << "the survey's behaviour is not attached";
    return found;
  }

  // The 1-based position on `page` of the entry with `value` (0 when there is none).
  std::uint32_t position_of(PxBehav_Survey* survey, std::uint32_t page, std::int32_t value) {
    std::uint32_t position = 0;
    gui([&] {
      const auto& answers = survey->Pages().at(page).answers;
      for (std::size_t i = 0; i < answers.size() && position == 0; ++i)
        if (answers[i].value == value && (answers[i].kind == plx::survey::SurveyAnswerKind::Arrow ||
                                           answers[i].kind == plx::survey::SurveyAnswerKind::Checkbox))
          position = static_cast<std::uint32_t>(i + 1);
    });
    return position;
  }
  static std::wstring active_id(std::uint32_t page, std::uint32_t position) {
    return L"btn_active_" + std::to_wstring(page) + L"_" + std::to_wstring(position);
  }
  static std::wstring checkbox_id(std::uint32_t page, std::uint32_t position) {
    return L"btn_checkbox_" + std::to_wstring(page) + L"_" + std::to_wstring(position);
  }
  // The texts of the entries of page 1 as the window shows them, in order.
  std::vector<std::wstring> first_page_texts() {
    std::vector<std::wstring> texts;
    gui([&] {
      for (std::uint32_t i = 1;; ++i) {
        HELEMENT e = window()->GetElementById(active_id(1, i).c_str());
        if (!e) break;
        texts.push_back(plx::ui::window::InnerText(e));
      }
    });
    return texts;
  }
  // The page whose block shows (0 when none does).
  std::uint32_t shown_page(PxBehav_Survey* survey) {
    std::uint32_t shown = 0;
    std::vector<std::uint32_t> numbers;
    gui([&] {
      for (const auto& [number, unused] : survey->Pages()) numbers.push_back(number);
    });
    for (const std::uint32_t number : numbers) {
      const std::wstring id = L"block_" + std::to_wstring(number);
      if (style(id.c_str(), "display") == L"block") {
        EXPECT_EQ(shown, 0u) << "two pages show";
        shown = number;
      }
    }
    return shown;
  }
  void set_text(const std::wstring& id, const std::wstring& text) {
    gui([&] {
      HELEMENT e = window()->GetElementById(id.c_str());
      ASSERT_NE(e, nullptr);
      const HL_VALUE value{HL_T_STRING, 0, 0, text.c_str()};
      HTMLayoutControlSetValue(e, &value);
    });
  }
  void wait_for_uploads(PxBehav_Survey* survey) {
    gui([&] { survey->WaitForUploads(); });
  }

  // The bodies the receiver got, each parsed as JSON.
  std::vector<Json::Value> records() {
    std::vector<Json::Value> parsed;
    for (const std::string& body : testing::net::survey_bodies(receiver)) {
      Json::Value value;
      Json::CharReaderBuilder builder;
      std::string errors;
      const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      EXPECT_TRUE(reader->parse(body.data(), body.data() + body.size(), &value, &errors)) << errors << "\n" << body;
      parsed.push_back(value);
    }
    return parsed;
  }

  testing::net::update_server receiver;
};

}  // namespace plx::setup_testing
