// The preparation's test process and machine: a process object whose setup-operation slots and description
// load are recorded and scripted, over a machine whose message boxes answer from a script. The GUI host
// exists before the preparation acquires it (the process object has no engine module outside a run): it
// serves the test program's engine strings and starts the stand-in setup application's real GUI thread, whose
// window shows every box as the machine's box, with "HTMLayout.dll" in the host's setup folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/gui/gui_wizard.h"
#include "engine/gui/tests/support/setup_app_double.h"
#include "engine/process/tests/detection_fixture.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik::testing {

class PreparingProcess : public MervikProcess {
 public:
  std::vector<std::string> calls;
  bool run_once_add = true;
  bool boot_entry_create = true;
  std::uint32_t load_result = 0;
  std::wstring load_reason;
  std::uint32_t setup_build = 2000;
  std::uint32_t program_build = 2000;
  std::uint32_t installed_program = 0xFFFFFFFF;  // the program part's loaded installed version
  std::optional<PartRequest> request;

  bool Initialize(HMODULE) override { return Call("Initialize", true); }
  void BootEntryClearDelete() override { Call("BootEntryClearDelete", false); }
  bool BootEntryClearCreate() override { return Call("BootEntryClearCreate", boot_entry_create); }
  bool RunOnceClearAdd() override { return Call("RunOnceClearAdd", run_once_add); }
  void RunOnceClearRemove() override { Call("RunOnceClearRemove", false); }

  static std::uint32_t Version(std::uint32_t build) { return 0x19030000u | build; }

 protected:
  std::uint32_t LoadLatestDescriptions(const PartRequest& asked, bool, std::wstring& reason) override {
    request = asked;
    reason = load_reason;
    if (load_result != 0) return load_result;
    pkg_engine()->FindOrCreatePart(L"setup")->latest.version = Version(setup_build);
    PartInfo* program = pkg_engine()->FindOrCreatePart(L"program");
    program->latest.version = Version(program_build);
    program->loaded_installed_version = installed_program;
    return 0;
  }

 private:
  bool Call(const char* name, bool answer) {
    calls.emplace_back(name);
    return answer;
  }
};

// The GUI host as the engine's would be before the preparation acquires it, with "HTMLayout.dll" in its setup
// folder; the stand-in setup window shows boxes as the machine's boxes.
class PreAcquiredHost {
 public:
  bool Acquire(const plx::testing::temp_machine& machine) {
    gui_testing::script().reset();
    gui_testing::script().system_boxes = true;
    const std::filesystem::path target = machine.host_c("HtmlEngine/HTMLayout.dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(PLX_HTMLAYOUT_DLL, target);
    storage_.SetSetupFolder(L"C:\\HtmlEngine");
    return GuiWizard::Acquire(GetModuleHandleW(nullptr), &storage_) != nullptr;
  }
  // This reference and those the preparation kept for the dispatch; the last one stops the GUI.
  void ReleaseAll() {
    while (GuiWizard::Release()) {
    }
  }
  static void RemoveHtmlEngine(const plx::testing::temp_machine& machine) {
    std::filesystem::remove(machine.host_c("HtmlEngine/HTMLayout.dll"));
  }

 private:
  LocalStorage storage_;
};

class PrepareTest : public plx::testing::machine_test {
 protected:
  // Answers of the message boxes by text ({"<text>": answer or [answers]}), and the boot facts.
  virtual Json::Value Answers() const { return Json::objectValue; }
  virtual int SafeMode() const { return 0; }
  virtual bool SecureBoot() const { return true; }

  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.document["message_boxes"] = Answers();
    p.safe_mode = SafeMode();
    p.secure_boot = SecureBoot();
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    UseDetectionSettings();
    ASSERT_TRUE(files::create_directories(L"C:\\Sfx"));
    process_ = std::make_unique<PreparingProcess>();
    process_->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(process_->Init(), 0u);
    ASSERT_TRUE(host_.Acquire(machine()));
  }
  void TearDown() override {
    host_.ReleaseAll();
    process_->Shutdown();
    process_.reset();
    machine_test::TearDown();
  }

  // A self-extracting installation from C:\Sfx in `start_mode` with the extra options.
  std::optional<std::uint32_t> Prepare(int start_mode, const std::wstring& options = L"") {
    process_->state().ParseCommandLine(L"mervik.exe /sfxstorage:C:\\Sfx " + options);
    process_->state().container_folder = L"C:\\Sfx";
    process_->state().start_mode = start_mode;
    process_->state().operation = 2;
    return process_->PrepareOperation();
  }

  // The string of `id` of the engine's table, as the boxes show it.
  static std::wstring String(std::uint32_t id) {
    LocalStorage storage;
    GuiWizard* host = GuiWizard::Acquire(GetModuleHandleW(nullptr), &storage);
    std::wstring text;
    host->GetString(id, text);
    GuiWizard::Release();
    return text;
  }
  void RemoveHtmlEngine() { PreAcquiredHost::RemoveHtmlEngine(machine()); }
  static std::string Utf8(std::uint32_t id) { return platform::to_utf8(String(id)); }
  // The texts of the recorded boxes.
  static std::vector<std::wstring> BoxTexts() {
    std::vector<std::wstring> texts;
    for (const auto& box : platform::recorded_message_boxes()) texts.push_back(box.text);
    return texts;
  }

  PreparingProcess& process() { return *process_; }

 private:
  std::unique_ptr<PreparingProcess> process_;
  PreAcquiredHost host_;
};

}  // namespace plx::mervik::testing
