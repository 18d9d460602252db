#include "base/log/module/logger_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/message_stream.h"
#include "base/log/module/log_module.h"
#include "base/log/module/thread_context.h"
#include "framework/exceptions/exceptions.h"
#include "platform/processes/debug_output.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace log = plx::log;

const log::LogSite site("settings", "0A1B2C3D", 42);

std::vector<std::string> messages(const log::ILogger& logger) {
  std::vector<std::string> out;
  for (const log::HistoryRecord& record : logger.GetHistory()) out.push_back(record.message);
  return out;
}

std::string read_all(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return text;
}

class Loggers : public plx::testing::machine_test {
 protected:
  std::shared_ptr<log::Logger> logger = std::make_shared<log::Logger>();
};

struct enabled_case {
  const char* name;
  int debugger, file, stream;  // stream -1: none set
  std::vector<int> enabled;    // of the levels 0 to 9
};

TEST_F(Loggers, IsEnabledTakesTheLowestThresholdOfTheOutputsButNotTheHistory) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  const enabled_case cases[] = {
      {"initial", 7, 2, -1, {2, 3, 4, 5, 6, 7, 8}},
      {"debugger only", 5, 9, -1, {5, 6, 7, 8}},
      {"stream only", 9, 9, 4, {4, 5, 6, 7, 8}},
      {"stream not set", 9, 9, -1, {}},
      {"all at zero", 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const enabled_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = std::make_shared<log::Logger>();
    l->SetHistory(0, 10);
    l->SetDebuggerLevel(c.debugger);
    l->SetFileLevel(c.file);
    if (c.stream >= 0) l->SetStream(stream, c.stream);
    std::vector<int> enabled;
    for (int level = 0; level <= 9; ++level) {
      if (l->IsEnabled(level)) enabled.push_back(level);
      l->Log(level, site, "m");
    }
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(l->GetHistory().size(), c.enabled.size());  // what no output takes is never built
  }
  std::fclose(stream);
}

TEST_F(Loggers, ThresholdsAboveNineAreRefusedAndChangeNothing) {
  logger->SetHistory(0, 10);
  const std::function<void(log::Logger&, int)> setters[] = {
      [](log::Logger& l, int level) { l.SetHistory(level, 5); },
      [](log::Logger& l, int level) { l.SetDebuggerLevel(level); },
      [](log::Logger& l, int level) { l.SetFileLevel(level); },
      [](log::Logger& l, int level) { l.SetFlushLevel(level); },
      [](log::Logger& l, int level) { l.SetStream(stdout, level); },
  };
  for (const auto& set : setters) {
    try {
      set(*logger, 10);
      ADD_FAILURE() << "level 10 accepted";
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(e.code(), 87);
    }
  }
  EXPECT_EQ(logger->GetFileLevel(), 2);
  EXPECT_FALSE(logger->IsEnabled(1));
  EXPECT_TRUE(logger->IsEnabled(2));
  logger->Log(2, site, "still kept");
  EXPECT_EQ(messages(*logger), std::vector<std::string>{"still kept"});
}

TEST_F(Loggers, ImmediateOutputsTakeWhatPassesTheirThresholds) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  logger->SetStream(stream, 4);
  logger->SetHistory(5, 10);
  for (int level = 0; level <= 9; ++level) logger->Log(level, site, "level " + std::to_string(level));

  std::vector<std::string> debugger;
  for (const std::wstring& line : plx::platform::captured_debug_output()) {
    debugger.emplace_back(line.begin(), line.end());
  }
  ASSERT_EQ(debugger.size(), 2u);
  EXPECT_EQ(debugger[0].substr(78), "level 7\n");
  EXPECT_EQ(debugger[1].substr(78), "level 8\n");
  EXPECT_EQ(debugger[0].substr(26, 9), "[error  ]");

  const std::string streamed = read_all(stream);
  std::fclose(stream);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < streamed.size();) {
    const std::size_t end = streamed.find('\n', at);
    lines.push_back(streamed.substr(at + 78, end - at - 78));
    at = end + 1;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"level 4", "level 5", "level 6", "level 7", "level 8"}));
  EXPECT_EQ(messages(*logger), (std::vector<std::string>{"level 5", "level 6", "level 7", "level 8"}));
}

TEST_F(Loggers, HistoryKeepsTheMostRecentEntries) {
  logger->SetHistory(0, 200);
  for (int i = 0; i < 205; ++i) logger->Log(i % 2 ? 5 : 2, site, std::to_string(i));
  std::vector<log::HistoryRecord> records = logger->GetHistory();
  ASSERT_EQ(records.size(), 200u);
  EXPECT_EQ(records.front().message, "5");
  EXPECT_EQ(records.back().message, "204");
  EXPECT_EQ(records.back().component, "settings");
  EXPECT_EQ(records.back().level_name, "info");
  EXPECT_EQ(records.back().level, 2);
  EXPECT_EQ(records.back().process_id, GetCurrentProcessId());
  EXPECT_EQ(records.back().thread_id, GetCurrentThreadId());
  EXPECT_EQ(records.back().time.size(), 23u);

  logger->SetHistory(5, 3);  // level 5 or more, the three most recent
  EXPECT_EQ(messages(*logger), (std::vector<std::string>{"199", "201", "203"}));
  logger->SetHistory(2, 0);
  EXPECT_TRUE(logger->GetHistory().empty());
  logger->Log(7, site, "not kept either");
  EXPECT_TRUE(logger->GetHistory().empty());
  logger->SetHistory(0, log::Logger::keep_all_history);
  for (int i = 0; i < 300; ++i) logger->Log(2, site, "x");
  EXPECT_EQ(logger->GetHistory().size(), 300u);
}

struct describe_case {
  const char* name;
  std::exception_ptr exception;
  std::string description;
};

std::exception_ptr nested_failure() {
  try {
    try {
      throw plx::exceptions::error(2, "inner");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    return std::current_exception();
  }
}

TEST_F(Loggers, DescribeException) {
  const describe_case cases[] = {
      {"text and code", std::make_exception_ptr(plx::exceptions::error(5, "denied")),
       "Exception: denied\nCode: 0x00000005 (5)"},
      {"no text, no code", std::make_exception_ptr(plx::exceptions::error(-1, "")), ""},
      {"code alone", std::make_exception_ptr(plx::exceptions::error(5, "")), "Code: 0x00000005 (5)"},
      {"negative code", std::make_exception_ptr(plx::exceptions::error(static_cast<int>(0x80070005), "x")),
       "Exception: x\nCode: 0x80070005 (2147942405)"},
      {"standard", std::make_exception_ptr(std::logic_error("plain")), "Exception: plain"},
      {"nested", nested_failure(), "Exception: outer\nException: inner\nCode: 0x00000002 (2)"},
  };
  for (const describe_case& c : cases) {
    try {
      std::rethrow_exception(c.exception);
    } catch (const std::exception& e) {
      EXPECT_EQ(logger->DescribeException(e), c.description) << c.name;
    }
  }
}

TEST_F(Loggers, ExceptionAndWideWritesComposeOneEntry) {
  logger->SetHistory(0, 10);
  const plx::exceptions::error denied(5, "denied");
  logger->LogException(2, site, denied, "while opening");
  logger->LogException(2, site, denied, "");
  logger->LogExceptionW(2, site, denied, L"wide \U0001F600");
  logger->LogW(2, site, L"caf\u00e9");
  logger->Log(2, site, std::string("a\r\nb"));
  EXPECT_EQ(messages(*logger), (std::vector<std::string>{
                                   "while opening\nException: denied\nCode: 0x00000005 (5)",
                                   "Exception: denied\nCode: 0x00000005 (5)",
                                   "wide \xF0\x9F\x98\x80\nException: denied\nCode: 0x00000005 (5)",
                                   "caf\xC3\xA9",
                                   "a\nb",
                               }));
}

TEST_F(Loggers, StreamsNeedASharedOwner) {
  logger->SetHistory(0, 10);
  logger->CreateStream(4, site) << "streamed " << 5;
  EXPECT_EQ(messages(*logger), std::vector<std::string>{"streamed 5"});
  log::Logger unowned;
  EXPECT_THROW(unowned.CreateStream(4, site), std::bad_weak_ptr);
  try {
    (void)unowned.ExportableVersion();
    ADD_FAILURE() << "no failure";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 120);
  }
}

TEST_F(Loggers, PrivateLoggerConcealsEveryText) {
  auto concealed = std::make_shared<log::PrivateLogger>();
  concealed->SetHistory(0, 10);
  concealed->Log(2, site, "pin 1234");
  concealed->LogException(2, site, plx::exceptions::error(-1, "key"), "with");
  EXPECT_EQ(messages(*concealed), (std::vector<std::string>{
                                      "#70696e2031323334",
                                      log::PrivateLogger::Conceal("with"),
                                      log::PrivateLogger::Conceal("Exception: key"),
                                  }));
}

TEST_F(Loggers, ThreadContextPrefixesTheMessagesOfItsThread) {
  logger->SetHistory(0, 10);
  const log::LogSite http("http", "0A1B2C3D", 1);
  {
    log::context::ScopedContext outer("download");
    ASSERT_TRUE(outer.pushed());
    logger->Log(2, site, "one");
    {
      log::context::ScopedContext inner("http");
      EXPECT_EQ(log::context::CurrentContext(), "download::http");
      logger->Log(2, site, "two");
      logger->Log(2, http, "three");
    }
    logger->Log(2, site, "a\r\nb");
  }
  logger->Log(2, site, "five");
  EXPECT_EQ(log::context::CurrentContext(), "");
  EXPECT_EQ(messages(*logger), (std::vector<std::string>{"{download} one", "{download::http} two",
                                                          "{download:} three", "{download} a\nb", "five"}));
}

TEST_F(Loggers, ModuleHandsOutItsDefaultLoggerAndSaysGoodbyeThroughIt) {
  std::shared_ptr<log::ILogger> first = log::GetLogModule();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(dynamic_cast<log::Logger*>(first.get()), nullptr);
  EXPECT_EQ(log::GetLogModule(), first);

  std::shared_ptr<log::detail::ILogModule> module = log::detail::AcquireLogModule();
  std::shared_ptr<log::ILogger> other = module->CreateLogger();
  EXPECT_NE(other, first);
  EXPECT_NE(dynamic_cast<log::PrivateLogger*>(module->CreatePrivateLogger().get()), nullptr);
  module->SetLogger(other);
  EXPECT_EQ(log::GetLogModule(), other);
  module.reset();

  other->SetHistory(0, 10);
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(log::detail::LogModule::longevity);
  EXPECT_EQ(log::GetLogModule(), nullptr);
  const std::vector<log::HistoryRecord> goodbye = other->GetHistory();
  ASSERT_EQ(goodbye.size(), 2u);
  EXPECT_EQ(goodbye[0].message, "LogModule is going to be destroyed.");
  EXPECT_EQ(goodbye[0].component, "log_module");
  EXPECT_EQ(goodbye[0].level, 2);
  EXPECT_EQ(goodbye[1].message, std::string(117, '='));
}

}  // namespace
