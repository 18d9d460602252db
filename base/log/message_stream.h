// A message stream: one log entry built from pieces with `<<` and written, in one write, when the stream is
// destroyed at the end of the statement that creates it:
//
//   plx::log::MessageStream(plx::log::info, site) << "copied " << count << " files to " << wide_path;
//
// The level is tested once, at construction: a stream at a disabled level (or without a logger) collects
// nothing, and its insertions convert and format nothing. Wide text is inserted as UTF-8; a value that
// cannot be converted or inserted is left out and the rest is written. An inserted std::exception (which
// must outlive the stream) makes the entry the text with the exception's description; an inserted
// std::exception_ptr adds the description of the exception it holds after a line break.
//
// Thread safety: a stream belongs to the thread and statement that create it. Its logger reference keeps
// the logger alive until the entry is written.
#pragma once

#include <exception>
#include <ios>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/log/log_site.h"

namespace plx::log {

class ILogger;

namespace detail {

template <class T>
inline constexpr bool is_stream_value_v =
    !std::is_base_of_v<std::exception, std::remove_cvref_t<T>> &&
    !std::is_same_v<std::remove_cvref_t<T>, std::exception_ptr> &&
    !std::is_same_v<std::remove_cvref_t<T>, std::wstring> &&
    !std::is_same_v<std::remove_cvref_t<T>, std::wstring_view> &&
    !std::is_same_v<std::remove_cvref_t<T>, wchar_t> &&
    !std::is_same_v<std::decay_t<T>, const wchar_t*> && !std::is_same_v<std::decay_t<T>, wchar_t*>;

}  // namespace detail

class MessageStream {
 public:
  // Bound to the process logger.
  MessageStream(int level, const LogSite& site);
  // Bound to `logger` (none: never enabled).
  MessageStream(std::shared_ptr<ILogger> logger, int level, const LogSite& site);
  ~MessageStream();
  MessageStream(const MessageStream&) = delete;
  MessageStream& operator=(const MessageStream&) = delete;

  bool enabled() const noexcept { return text_.has_value(); }

  MessageStream& operator<<(const char* text) { return AppendText(text); }
  MessageStream& operator<<(const std::string& text) { return AppendString(text); }
  MessageStream& operator<<(const std::wstring& text) { return AppendWide(text.data(), text.size()); }
  MessageStream& operator<<(std::wstring_view text) { return AppendWide(text.data(), text.size()); }
  MessageStream& operator<<(const wchar_t* text);
  MessageStream& operator<<(wchar_t character) { return AppendWide(&character, 1); }
  MessageStream& operator<<(char character) { return insert(character); }
  MessageStream& operator<<(int value) { return insert(value); }
  MessageStream& operator<<(unsigned value) { return insert(value); }
  MessageStream& operator<<(double value) { return insert(value); }
  MessageStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) { return insert(manipulator); }
  MessageStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) { return insert(manipulator); }
  MessageStream& operator<<(const std::exception& exception) { return AppendException(exception); }
  MessageStream& operator<<(const std::exception_ptr& exception) { return AppendExceptionPtr(exception); }
  // Everything else the standard narrow output stream takes: other integers, truth values, std::setw...
  template <class T>
    requires(detail::is_stream_value_v<T> &&
             requires(std::ostream& out, const T& value) { out << value; })
  MessageStream& operator<<(const T& value) {
    return insert(value);
  }

  MessageStream& AppendText(const char* text) { return text ? insert(text) : *this; }
  MessageStream& AppendString(const std::string& text) { return insert(text); }
  MessageStream& AppendWide(const wchar_t* text, std::size_t length);
  MessageStream& AppendException(const std::exception& exception);
  MessageStream& AppendExceptionPtr(const std::exception_ptr& exception);

 private:
  template <class T>
  MessageStream& insert(const T& value) {
    if (!text_) return *this;
    try {
      *text_ << value;
    } catch (const std::exception&) {
    }
    return *this;
  }

  std::shared_ptr<ILogger> logger_;
  int level_;
  LogSite site_;
  const std::exception* exception_ = nullptr;
  std::string exception_text_;
  std::optional<std::ostringstream> text_;
};

}  // namespace plx::log
