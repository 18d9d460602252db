// The offers of a setup run on a test's machine: the GUI host over the stand-in setup application's real GUI
// thread, the offers store with the three products, the signed offer tool stand-in at the store's tool path
// (tests/support/signed_standins.h), the real engine as the store's notify interface (its selection
// changes), a recording listener on the progress hub, and the offer events read back as their messages.
//
// Thread safety: the test's thread is the engine thread; the listener may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/tests/support/gui_flows_fixture.h"
#include "engine/process/mervik_process.h"
#include "offers/product_manager.h"
#include "telemetry/installer/events/installer_events.h"
#include "telemetry/installer/events/offer_session.h"
#include "tests/support/signed_standins.h"

namespace plx::gui_testing {

inline constexpr const wchar_t* k_setup_folder = L"C:\\Setup";
inline constexpr const wchar_t* k_offer_tool = L"C:\\Setup\\plxOfferTool.exe";

// Whether `done` holds within a minute of real time (looked at again every 20 ms).
inline bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One offer event: its type's third part and its offers message.
struct offer_event {
  std::int32_t kind = 0;
  plx::antivirus::events::Offers message;
};

// What the hub told its listeners: "indeterminate <0|1>", "description <text>", "cancel <0|1>", "show <0|1>".
class recording_progress final : public plx::mervik::ProgressInterface {
 public:
  void SetTitle(plx::mervik::ProgressCallback*, const wchar_t*) override {}
  void SetDescription(plx::mervik::ProgressCallback*, const wchar_t* text) override {
    add(L"description " + std::wstring(text ? text : L""));
  }
  void SetProgress(plx::mervik::ProgressCallback*, std::int32_t, std::int32_t) override {}
  void ShowProgress(plx::mervik::ProgressCallback*, bool show) override { add(L"show " + std::to_wstring(show)); }
  void SetIndeterminate(plx::mervik::ProgressCallback*, bool on, std::int32_t) override {
    add(L"indeterminate " + std::to_wstring(on));
  }
  void EnableCancel(plx::mervik::ProgressCallback*, bool enable) override { add(L"cancel " + std::to_wstring(enable)); }
  void Notify(std::int32_t) override {}

  std::vector<std::wstring> calls() {
    std::lock_guard guard(lock_);
    return calls_;
  }

 private:
  void add(std::wstring call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }
  std::mutex lock_;
  std::vector<std::wstring> calls_;
};

class offers_test : public gui_flows_test {
 protected:
  void SetUp() override {
    gui_flows_test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(start_gui());
    engine_ = std::make_unique<plx::mervik::MervikProcess>();
    storage.notify = engine_.get();
    storage.SetSetupFolder(k_setup_folder);
    storage.edition = 1;
    storage.offer_manager = std::make_shared<plx::offering::ProductManager>();
    storage.offer_manager->tool_path = k_offer_tool;
    const struct {
      std::int32_t id, installing, failed;
    } texts[] = {{1, 11000, 11001}, {3, 11002, 11003}, {4, 11016, 11017}};
    for (const auto& t : texts) {
      ASSERT_TRUE(storage.offer_manager->CreateProduct(t.id));
      product(t.id).installing_text_id = t.installing;
      product(t.id).failed_text_id = t.failed;
    }
    plx::testing::place_standin(k_offer_tool);
    hub.AddListener(&progress_);
  }
  void TearDown() override {
    hub.RemoveListener(&progress_);
    storage.notify = &notify;
    gui_flows_test::TearDown();
    engine_.reset();
  }

  plx::offering::Product& product(std::int32_t id) { return *storage.offer_manager->GetProduct(id); }
  plx::offering::RemoteOffer& remote() { return *storage.offer_manager->remote_offer(); }
  std::uint32_t context() const { return storage.offer_manager->GetOffersContext(); }
  void accept(std::int32_t id) {
    product(id).offered = true;
    product(id).state = 1;
  }
  // The offer tool's runs: its arguments.
  static std::vector<std::string> tool_runs() {
    std::vector<std::string> arguments;
    for (const auto& run : plx::testing::standin_runs(k_offer_tool)) arguments.push_back(run.arguments);
    return arguments;
  }

  // The offer events delivered since the last call, decoded from their data blocks.
  std::vector<offer_event> offer_events() {
    std::vector<offer_event> found;
    const auto events = delivered_events();
    for (std::size_t i = seen_events_; i < events.size(); ++i) {
      const auto type = events[i]->GetType();
      if (type.first != 1 || type.second != 13) continue;
      offer_event e;
      e.kind = type.third;
      EXPECT_EQ(events[i]->GetDataType(), plx::antivirus::events::kOffersDataType);
      const auto& data = events[i]->GetData();
      EXPECT_TRUE(e.message.ParseFromArray(data.data(), static_cast<int>(data.size())));
      found.push_back(std::move(e));
    }
    seen_events_ = events.size();
    return found;
  }
  static std::vector<std::int32_t> kinds(const std::vector<offer_event>& events) {
    std::vector<std::int32_t> out;
    for (const auto& e : events) out.push_back(e.kind);
    return out;
  }
  // The boxes among `steps` (what walked() answered).
  static std::vector<std::wstring> boxes(const std::vector<std::wstring>& steps) {
    std::vector<std::wstring> found;
    for (const std::wstring& step : steps) {
      if (step.rfind(L"box ", 0) == 0) found.push_back(step);
    }
    return found;
  }

  plx::mervik::MervikProcess& engine() { return *engine_; }
  recording_progress& progress() { return progress_; }

 private:
  std::unique_ptr<plx::mervik::MervikProcess> engine_;
  recording_progress progress_;
  std::size_t seen_events_ = 0;
};

}  // namespace plx::gui_testing
