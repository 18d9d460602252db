// The extraction's attempts: a package that cannot be opened twice and then can be is staged at the third
// attempt. The test's log module records as the recording double does and lets the test act on a line: the
// package is released when the second retry is logged.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/helpers/file_content.h"
#include "engine/operations/tests/extraction_fixture.h"
#include "platform/windows.h"

namespace {

// Runs one extraction against a package file that the test itself holds open, and lets go of it
// from inside the logging of the run. HookedLogger stores each logged line and passes the wide
// ones to the function kept here; the test puts a function here that closes its handle when the
// second retry is announced. The log module is built from a type, not from an object of the test,
// so the two meet through this one process-wide function. It has to be set before the extraction
// starts and is emptied in TearDown.
std::function<void(const std::string&)>& LineHook() {
  // Allocated once and never deleted, so a line logged while static objects are being destroyed
  // still finds a valid, possibly empty, function.
  static auto* hook = new std::function<void(const std::string&)>;
  return *hook;
}

// An override hides the base's other overloads of the same name; the using lines keep those
// callable on this type.
class HookedLogger final : public plx::log::logging_base::empty_logger {
 public:
  using ILogger::Log;
  using ILogger::LogException;
  using ILogger::LogExceptionW;
  using ILogger::LogW;

  void LogExceptionW(int level, const plx::log::LogSite& site, const std::exception& e, const wchar_t* text,
                     std::size_t length) override {
    plx::log::testing::record(
        {"LogExceptionW", level, plx::log::testing::site_text(site), {}, std::wstring(text, length), e.what()});
  }
  void LogException(int level, const plx::log::LogSite& site, const std::exception& e, const char* text,
                    std::size_t length) override {
    plx::log::testing::record(
        {"LogException", level, plx::log::testing::site_text(site), std::string(text, length), {}, e.what()});
  }
  // The line is recorded before the hook sees it, so what the hook does cannot keep it out of the
  // record. Only this overload calls the hook; narrow lines are just recorded.
  void LogW(int level, const plx::log::LogSite& site, const wchar_t* text, std::size_t length) override {
    plx::log::testing::record({"LogW", level, plx::log::testing::site_text(site), {}, std::wstring(text, length), {}});
    // Calling an empty std::function throws, hence the check: outside the test body no hook is
    // set.
    if (LineHook()) LineHook()(plx::platform::to_utf8(std::wstring_view(text, length)));
  }
  void Log(int level, const plx::log::LogSite& site, const char* text, std::size_t length) override {
    plx::log::testing::record({"Log", level, plx::log::testing::site_text(site), std::string(text, length), {}, {}});
  }
  std::string DescribeException(const std::exception& e) const override { return e.what(); }
  void SetDebuggerLevel(int) override {}
  void SetFileLevel(int) override {}
  int GetFileLevel() const override { return plx::log::level::debug; }
  bool IsEnabled(int) const override { return true; }
};

}  // namespace

std::shared_ptr<plx::log::detail::ILogModule> plx::log::detail::AcquireLogModule() {
  return plx::mi::ModuleWrapper<plx::log::testing::logger_module<HookedLogger>, ILogModule,
                                plx::log::testing::recording_log_config>::Acquire();
}

namespace plx::mervik {
namespace {

class ExtractRetry : public testing::ExtractionRun<> {
 protected:
  // The hook refers to a local variable of the test body, which is gone by now. It is emptied
  // before the base's teardown, where a logged line could still call it.
  void TearDown() override {
    LineHook() = nullptr;
    ExtractionRun::TearDown();
  }
  // Matches the beginning and the end of a line and leaves the error number between them open. For
  // attempt 2 the line must end with ". Trying again: 2/3".
  std::size_t RetryLines(const std::wstring& target, int attempt) {
    std::size_t lines = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      const std::string text = testing::LineText(call);
      if (text.starts_with("AcsExtractFile: '" + platform::to_utf8(target) + "' file extraction failed with error ") &&
          text.ends_with(". Trying again: " + std::to_string(attempt) + "/3")) {
        ++lines;
      }
    }
    return lines;
  }
};

TEST_F(ExtractRetry, TwoFailedAttemptsThenASuccessfulOneStageTheFile) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // Share mode 0 makes every other open of the package fail until this handle is closed.
  HANDLE held = CreateFileW(L"C:\\release\\core-21.vpx", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Called on the extraction's own logging call: attempt 1 fails and logs 1/3, attempt 2 fails and
  // logs 2/3, the handle is closed, and attempt 3 can open the package. Resetting `held` prevents
  // a second close.
  LineHook() = [&held](const std::string& line) {
    if (held != INVALID_HANDLE_VALUE && line.ends_with(". Trying again: 2/3")) {
      CloseHandle(held);
      held = INVALID_HANDLE_VALUE;
    }
  };
  const std::wstring target = Destination(files_[1]);
  EXPECT_EQ(process().AcsExtractFile(L"Main", L"%ROPATH%\\readme.txt", L"%ROPATH%\\readme.txt"), 0);
  // Shows that the hook really fired, so the success did not come from a package that was free all
  // along.
  EXPECT_EQ(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RetryLines(target, 1), 1u);
  EXPECT_EQ(RetryLines(target, 2), 1u);
  EXPECT_EQ(RetryLines(target, 3), 0u);
  ASSERT_EQ(state().mTransaction.entries().size(), 2u);
  EXPECT_EQ(state().mTransaction.entries()[0].destination, target);
  EXPECT_EQ(files::get_file_content(state().mTransaction.entries()[0].source), files_[1].bytes);
  // The one file left is the staged copy; the two failed attempts leave no temporary files behind.
  EXPECT_EQ(TemporaryFiles().size(), 1u);
}

}  // namespace
}  // namespace plx::mervik
