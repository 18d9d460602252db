// The removal tool page over the real engine: the folders and the edition that next stores are what the
// engine's clear run reads (its folder symbols and its edition), and a folder the clear run refuses reaches it
// from the page as typed.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/mervik_process.h"
#include "packages/engine/shutdown_blocker.h"
#include "engine/process/tests/logged_lines.h"
#include "ui/setup/tests/pages/clear/clear_page_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

// The test program is no engine module: its removal blocks no shutdown.
class ClearProcess : public plx::mervik::MervikProcess {
 protected:
  std::unique_ptr<plx::mervik::ShutdownBlockReason> BlockShutdown(std::int32_t, std::uint16_t) override {
    return nullptr;
  }
};

class ClearEngine : public plx::setup_testing::clear_page_test {
 protected:
  // The engine is made once the machine is there and before the GUI starts over its store.
  void install_engine() override {
    clear_page_test::install_engine();
    plx::files::create_directories(L"C:\\P\\setup");
    process_ = std::make_unique<ClearProcess>();
    process_->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(process_->Init(), 0u);
    process_->local_storage()->notify = process_.get();
  }
  LocalStorage* gui_storage() override { return process_ ? process_->local_storage() : &storage; }
  void TearDown() override {
    stop_gui();
    if (process_) process_->Shutdown();
    process_.reset();
    clear_page_test::TearDown();
  }

  // The page's answer once the person's entries are in and next is clicked.
  std::int32_t enter_and_next(const std::wstring& program, const std::wstring& data, std::int32_t edition) {
    return show_and_wait(plx::mervik::kPageClear, [&] {
      set_value(L"program_dir", program);
      set_value(L"data_dir", data);
      choose_edition(edition);
      engine_click(L"next");
    });
  }

  plx::mervik::MervikState& state() { return process_->state(); }
  std::unique_ptr<ClearProcess> process_;
};

TEST_F(ClearEngine, TheClearRunReadsTheFoldersAndTheEditionNextStored) {
  store().edition = 7;
  ASSERT_EQ(enter_and_next(L"D:\\Apps\\Dorad\\", L"D:\\Data\\Dorad", 2), plx::mervik::kGuiNext);
  EXPECT_EQ(store().program_folder, L"D:\\Apps\\Dorad\\");
  EXPECT_EQ(store().data_folder, L"D:\\Data\\Dorad");
  EXPECT_EQ(store().edition, 2);

  process_->SgwSfxClear(&store(), nullptr);
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%ROPATH%", L"a.dat"), L"D:\\Apps\\Dorad\\a.dat");
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%RWPATH%", L"b.dat"), L"D:\\Data\\Dorad\\b.dat");
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%SETUPPATH%", L"c.dat"), L"D:\\Apps\\Dorad\\setup\\c.dat");
  EXPECT_EQ(state().edition, 2);
}

TEST_F(ClearEngine, AProgramFolderTheClearRunRefusesReachesItAsTyped) {
  ASSERT_EQ(enter_and_next(L"C:\\", L"C:\\ProgramData", 1), plx::mervik::kGuiNext);
  plx::log::testing::calls().clear();
  process_->SgwSfxClear(&store(), nullptr);
  EXPECT_EQ(process_->error_code(), 0xA003u);
  EXPECT_TRUE(store().result_failed);
  EXPECT_EQ(plx::mervik::testing::Logged("Sfx clear: 'C:\\' is not a product's program folder; nothing is removed."),
            1u);
  EXPECT_EQ(plx::mervik::testing::Logged("Product uninstallation has started."), 0u);
}

}  // namespace
