#include "base/log/module/logger_impl.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "base/log/message_stream.h"
#include "base/log/module/thread_context.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/processes/debug_output.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "tasks/cancel/this_task.h"
#include "platform/machine/time/time.h"

namespace plx::log {
namespace {

// Levels 9 and above name no entry: no output takes them, and threshold 9 lets nothing through.
bool passes(int level, int threshold) noexcept { return level >= threshold && level < level::off; }

void check_threshold(int level) {
  if (level > level::off) throw exceptions::error(ERROR_INVALID_PARAMETER);
}

}  // namespace

Logger::Logger() = default;

Logger::~Logger() {
  if (Writer* writer = writer_state_.get()) {
    {
      const std::lock_guard<std::mutex> guard(writer->lock);
      writer->stop = true;
      writer->pending = true;
    }
    writer->wake.notify_one();
    // Also when the writer was cancelled: it may still be writing the last entries.
    if (writer->thread && writer->thread->thread_handle()) writer->thread->wait(threading::infinite);
  }
  // Entries still queued waited for a file that never came: the queue deletes them unwritten.
}

unsigned Logger::ExportableVersion() const { throw exceptions::error(ERROR_CALL_NOT_IMPLEMENTED); }

bool Logger::IsEnabled(int level) const {
  if (passes(level, debugger_level_.load(std::memory_order_relaxed))) return true;
  if (passes(level, file_level_.load(std::memory_order_relaxed))) return true;
  return stream_.load(std::memory_order_relaxed) && passes(level, stream_level_.load(std::memory_order_relaxed));
}

void Logger::LogExceptionW(int level, const LogSite& site, const std::exception& exception, const wchar_t* text,
                           std::size_t length) {
  try {
    if (!IsEnabled(level)) return;
    const std::string narrow = strings::to_narrow_utf8(std::wstring_view(text ? text : L"", text ? length : 0));
    LogException(level, site, exception, narrow.data(), narrow.size());
  } catch (const std::exception&) {
  }
}

void Logger::LogException(int level, const LogSite& site, const std::exception& exception, const char* text,
                          std::size_t length) {
  try {
    if (!IsEnabled(level)) return;
    std::string message(text ? text : "", text ? length : 0);
    if (!message.empty()) message += '\n';
    message += DescribeException(exception);
    dispatch(level, site, message);
  } catch (const std::exception&) {
  }
}

void Logger::LogW(int level, const LogSite& site, const wchar_t* text, std::size_t length) {
  try {
    if (!IsEnabled(level)) return;
    const std::string narrow = strings::to_narrow_utf8(std::wstring_view(text ? text : L"", text ? length : 0));
    dispatch(level, site, narrow);
  } catch (const std::exception&) {
  }
}

void Logger::Log(int level, const LogSite& site, const char* text, std::size_t length) {
  try {
    dispatch(level, site, std::string_view(text ? text : "", text ? length : 0));
  } catch (const std::exception&) {
  }
}

void Logger::dispatch(int level, const LogSite& site, std::string_view text) {
  if (!IsEnabled(level)) return;
  auto entry = std::make_unique<detail::Entry>();
  entry->level = level;
  entry->site = site;
  entry->message = detail::build_message(text, context::CurrentContext(), detail::component_of(site));
  GetSystemTimeAsFileTime(&entry->time);
  entry->process_id = GetCurrentProcessId();
  entry->thread_id = GetCurrentThreadId();

  if (!writer_.load(std::memory_order_acquire)) {
    write_immediate(*entry);
    entry->file_only = true;
  }
  if (Writer* writer = writer_.load(std::memory_order_acquire)) {
    queue_.Put(std::move(entry));
    {
      const std::lock_guard<std::mutex> guard(writer->lock);
      if (!writer->pending) {
        writer->pending = true;
        writer->wake.notify_one();
      }
    }
    // The writer may have left after its last look at the queue: then this thread writes what waits.
    if (!writer_.load()) {
      while (std::unique_ptr<detail::Entry> waiting = queue_.Take()) write_all(*waiting);
    }
    return;
  }
  if (current_file()) {
    drain_to_file();
    write_file(*entry);
    return;
  }
  queue_.Put(std::move(entry));
}

void Logger::drain_to_file() noexcept {
  while (std::unique_ptr<detail::Entry> waiting = queue_.Take()) {
    try {
      write_file(*waiting);
    } catch (const std::exception&) {
      // That entry is lost; the others still go.
    }
  }
}

void Logger::write_immediate(const detail::Entry& entry) {
  const bool to_debugger = passes(entry.level, debugger_level_.load(std::memory_order_relaxed));
  std::FILE* const stream = stream_.load(std::memory_order_relaxed);
  const bool to_stream = stream && passes(entry.level, stream_level_.load(std::memory_order_relaxed));
  if (to_debugger || to_stream) {
    const std::string text = detail::format_entry_text(entry, "\n");
    if (to_debugger) OutputDebugStringA(text.c_str());
    if (to_stream) {
      std::fwrite(text.data(), 1, text.size(), stream);
      std::fflush(stream);
    }
  }
  write_history(entry);
}

void Logger::write_history(const detail::Entry& entry) {
  if (!passes(entry.level, history_level_.load(std::memory_order_relaxed))) return;
  const std::lock_guard<std::mutex> guard(history_lock_);
  history_.push_back(entry);
  if (history_size_ == keep_all_history) return;
  while (history_.size() > history_size_) history_.pop_front();
}

void Logger::write_all(const detail::Entry& entry) noexcept {
  try {
    if (!entry.file_only) write_immediate(entry);
    write_file(entry);
  } catch (const std::exception&) {
    // A failing write or size query loses this entry; the writer goes on.
  }
}

void Logger::writer_loop() {
  Writer& writer = *writer_state_;
  for (;;) {
    bool stopping = false;
    try {
      std::unique_lock<std::mutex> guard(writer.lock);
      tasklib::this_task::wait(writer.wake, guard, threading::infinite, [&] { return writer.pending; });
      stopping = writer.stop;
      if (!stopping) writer.pending = false;
    } catch (const tasklib::canceled_exception&) {
      // Cancelled at exit: from now on loggers write synchronously.
      stopping = true;
      writer_.store(nullptr);
    }
    while (std::unique_ptr<detail::Entry> entry = queue_.Take()) write_all(*entry);
    if (stopping) return;
  }
}

void Logger::StartAsyncWriting() {
  if (writer_state_) return;
  writer_state_ = std::make_unique<Writer>();
  writer_state_->thread = tasklib::thread::create("log writer", [this] { writer_loop(); });
  writer_.store(writer_state_.get(), std::memory_order_release);
  try {
    writer_state_->thread->start();
  } catch (const std::exception&) {
    // No thread: entries are written synchronously, as before StartAsyncWriting.
    writer_.store(nullptr);
  }
}

MessageStream Logger::CreateStream(int level, const LogSite& site) {
  return MessageStream(shared_from_this(), level, site);
}

std::string Logger::DescribeException(const std::exception& exception) const {
  std::string result;
  const char* const what = exception.what();
  if (what && *what) result = std::string("Exception: ") + what;
  if (const auto* base = dynamic_cast<const exceptions::detail::base*>(&exception); base && base->code() != -1) {
    const auto code = static_cast<std::uint32_t>(base->code());
    result += result.empty() ? "Code: " : "\nCode: ";
    result += fmt::format("{:#010x} ({})", code, code);
  }
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&exception); nested && nested->nested_ptr()) {
    try {
      nested->rethrow_nested();
    } catch (const std::exception& inner) {
      const std::string described = DescribeException(inner);
      if (!described.empty()) {
        if (!result.empty()) result += '\n';
        result += described;
      }
    } catch (...) {
      // Only standard exceptions have a description.
    }
  }
  return result;
}

void Logger::SetHistory(int level, std::uint32_t size) {
  check_threshold(level);
  const std::lock_guard<std::mutex> guard(history_lock_);
  history_level_.store(level, std::memory_order_relaxed);
  history_size_ = size;
  if (size == 0) {
    history_.clear();
    return;
  }
  std::erase_if(history_, [&](const detail::Entry& entry) { return !passes(entry.level, level); });
  if (size == keep_all_history) return;
  while (history_.size() > size) history_.pop_front();
}

void Logger::SetDebuggerLevel(int level) {
  check_threshold(level);
  debugger_level_.store(level, std::memory_order_relaxed);
}

void Logger::SetFileLevel(int level) {
  check_threshold(level);
  file_level_.store(level, std::memory_order_relaxed);
}

void Logger::SetFlushLevel(int level) {
  check_threshold(level);
  flush_level_.store(level, std::memory_order_relaxed);
}

void Logger::SetStream(std::FILE* stream, int level) {
  check_threshold(level);
  stream_level_.store(level, std::memory_order_relaxed);
  stream_.store(stream, std::memory_order_relaxed);
}

std::vector<HistoryRecord> Logger::GetHistory() const {
  const std::lock_guard<std::mutex> guard(history_lock_);
  std::vector<HistoryRecord> records;
  records.reserve(history_.size());
  for (const detail::Entry& entry : history_) {
    HistoryRecord record;
    if (!detail::format_entry_time(entry.time, record.time)) record.time = "FTimeToSysTime fail";
    record.component = std::string(detail::component_of(entry.site));
    record.message = entry.message;
    record.level_name = detail::level_name(entry.level);
    record.process_id = entry.process_id;
    record.thread_id = entry.thread_id;
    record.level = entry.level;
    records.push_back(std::move(record));
  }
  return records;
}

// --- PrivateLogger ---------------------------------------------------------------------------------------

std::string PrivateLogger::Conceal(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string concealed = "#";
  concealed.reserve(1 + 2 * text.size());
  for (const unsigned char c : text) {
    concealed += digits[c >> 4];
    concealed += digits[c & 0xF];
  }
  return concealed;
}

void PrivateLogger::Log(int level, const LogSite& site, const char* text, std::size_t length) {
  try {
    if (!IsEnabled(level)) return;
    dispatch(level, site, Conceal(std::string_view(text ? text : "", text ? length : 0)));
  } catch (const std::exception&) {
  }
}

void PrivateLogger::LogW(int level, const LogSite& site, const wchar_t* text, std::size_t length) {
  try {
    if (!IsEnabled(level)) return;
    const std::string narrow = strings::to_narrow_utf8(std::wstring_view(text ? text : L"", text ? length : 0));
    Log(level, site, narrow.data(), narrow.size());
  } catch (const std::exception&) {
  }
}

void PrivateLogger::LogException(int level, const LogSite& site, const std::exception& exception, const char* text,
                                 std::size_t length) {
  try {
    if (!IsEnabled(level)) return;
    Log(level, site, text, length);
    const std::string described = DescribeException(exception);
    Log(level, site, described.data(), described.size());
  } catch (const std::exception&) {
  }
}

void PrivateLogger::LogExceptionW(int level, const LogSite& site, const std::exception& exception,
                                  const wchar_t* text, std::size_t length) {
  try {
    if (!IsEnabled(level)) return;
    const std::string narrow = strings::to_narrow_utf8(std::wstring_view(text ? text : L"", text ? length : 0));
    LogException(level, site, exception, narrow.data(), narrow.size());
  } catch (const std::exception&) {
  }
}

}  // namespace plx::log
