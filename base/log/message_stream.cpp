/*
 * Collects the pieces of one log entry and hands them to the logger from the destructor. The
 * constructor creates text_ only when the level is enabled, and a missing text_ turns the
 * appending methods and the destructor into no-ops. Exceptions travel beside the text, either as a
 * borrowed pointer or as a description made at once, and the destructor picks the logger call by
 * which of them is set.
 */
#include "base/log/message_stream.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cwchar>
#include <typeinfo>

#include "base/log/logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"

namespace plx::log {
namespace {

// The readable name of the exception's dynamic type, for the log text only.
std::string readable_type_name(const std::type_info& type) {
  int status = 0;
  // The demangled buffer comes from malloc, hence the copy and the free; on failure the mangled
  // name is used.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return name;
}

}  // namespace

MessageStream::MessageStream(int level, const LogSite& site) : MessageStream(GetLogModule(), level, site) {}

MessageStream::MessageStream(std::shared_ptr<ILogger> logger, int level, const LogSite& site)
    : logger_(std::move(logger)), level_(level), site_(site) {
  if (logger_ && logger_->IsEnabled(level_)) text_.emplace();
}

MessageStream::~MessageStream() {
  if (!logger_ || !text_) return;
  // An exception leaving a destructor would end the process, so a failed write loses the entry
  // instead.
  try {
    const std::string text = text_->str();
    // A directly inserted exception takes precedence over exception_text_.
    if (exception_) {
      logger_->LogException(level_, site_, *exception_, text.data(), text.size());
    } else if (!exception_text_.empty()) {
      const std::string message = text.empty() ? exception_text_ : text + "\n" + exception_text_;
      logger_->Log(level_, site_, message.data(), message.size());
    } else {
      logger_->Log(level_, site_, text.data(), text.size());
    }
  } catch (const std::exception&) {
  }
}

MessageStream& MessageStream::operator<<(const wchar_t* text) {
  return text ? AppendWide(text, std::wcslen(text)) : *this;
}

MessageStream& MessageStream::AppendWide(const wchar_t* text, std::size_t length) {
  if (!text_) return *this;
  try {
    *text_ << strings::to_narrow(text, length, CP_UTF8);
  } catch (const std::exception&) {
  }
  return *this;
}

MessageStream& MessageStream::AppendException(const std::exception& exception) {
  // Only the address is kept, and a later exception replaces an earlier one.
  if (text_) exception_ = &exception;
  return *this;
}

MessageStream& MessageStream::AppendExceptionPtr(const std::exception_ptr& exception) {
  if (!exception || !text_ || !logger_) return *this;
  try {
    // A handler does not catch what a sibling handler throws, so the outer try takes failures
    // raised while exception_text_ is being built.
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& held) {
      exception_text_ = logger_->DescribeException(held);
    } catch (const exceptions::special_handling_exception_base& held) {
      exception_text_ = "Exception: " + readable_type_name(typeid(held));
    } catch (...) {
      exception_text_ = "Exception: Unknown";
    }
  } catch (const std::exception&) {
    // No memory for the description: the entry goes without it.
  }
  return *this;
}

}  // namespace plx::log
