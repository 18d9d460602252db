/*
 * Keeps an exception's text behind one pointer that is either an owned heap copy or a borrowed
 * literal, with text_owned_ telling release() which of the two it is. The noexcept message
 * builders end in set_text() or, when conversion or formatting fails, in a fallback that needs no
 * memory. The constructors of fatal and logical_failure call report() last, so the report sees the
 * finished text.
 */
#include "framework/exceptions/exceptions.h"

#include <cstring>
#include <new>

#include "framework/strings/conversions.h"

namespace plx::exceptions {
namespace detail {
namespace {

// These have static storage, so falling back to them cannot fail and the pointer outlives every
// exception object.
constexpr const char* out_of_memory_text = "Failed to convert exception message: out of memory";
constexpr const char* unexpected_error_text = "Failed to convert exception message: unexpected error";
constexpr const char* format_out_of_memory_text = "Failed to format exception message: out of memory";

}  // namespace

base::base(int code, const char* text) : code_(code) {
  if (text != nullptr) set_text(text);
}

base::base(int code) : code_(code) {}

// Owned text is duplicated so that each object frees its own; a literal or null pointer can be
// shared as it is.
base::base(const base& other) : std::exception(other), code_(other.code_) {
  if (other.text_owned_) {
    set_text(other.text_);
  } else {
    text_ = other.text_;
  }
}

base& base::operator=(const base& other) {
  if (this == &other) return *this;
  if (other.text_owned_) {
    // The only step that can throw comes before the code is assigned, so a failed allocation
    // leaves the old text and code together.
    set_text(other.text_);
  } else {
    set_fixed_text(other.text_);
  }
  code_ = other.code_;
  return *this;
}

base::~base() { release(); }

const char* base::what() const noexcept { return text_ != nullptr ? text_ : "Unknown exception"; }

// Resets both fields after freeing, so a second call does nothing and what() falls back to its
// default.
void base::release() noexcept {
  if (text_owned_) delete[] text_;
  text_ = nullptr;
  text_owned_ = false;
}

void base::set_text(const char* text) { set_text(std::string_view(text)); }

void base::set_text(std::string_view text) {
  // The copy is complete before release(), so the view may point into the current text, and a
  // throwing new leaves that text in place.
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  release();
  text_ = copy;
  text_owned_ = true;
}

void base::set_fixed_text(const char* literal) noexcept {
  release();
  // The cast only fits the shared pointer type; release() has cleared text_owned_, so the literal
  // is never deleted.
  text_ = const_cast<char*>(literal);
}

void base::set_message(const wchar_t* message) noexcept {
  try {
    if (message == nullptr) {
      release();
      return;
    }
    set_text(strings::to_narrow(message, strings::whole_text, CP_UTF8));
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler stands first, and running out of memory
    // raises no report.
    set_fixed_text(out_of_memory_text);
  } catch (const std::exception& failure) {
    set_fixed_text(unexpected_error_text);
    dump::raise_report("Unexpected exception in set_message", &failure, dump::kind::standard);
  } catch (...) {
    set_fixed_text(unexpected_error_text);
    dump::raise_report("Unexpected exception in set_message", dump::kind::standard);
  }
}

void base::set_formatted_text(fmt::string_view format, fmt::format_args arguments) noexcept {
  try {
    set_text(std::string_view(fmt::vformat(format, arguments)));
  } catch (const std::bad_alloc&) {
    set_fixed_text(format_out_of_memory_text);
  } catch (...) {
    // Copying the raw format string can fail too, and an exception leaving this noexcept function
    // would end the process.
    try {
      set_text(std::string_view(format.data(), format.size()));
    } catch (...) {
      set_fixed_text(format_out_of_memory_text);
    }
  }
}

void base::set_formatted_message(fmt::wstring_view format, fmt::wformat_args arguments) noexcept {
  try {
    // set_message() handles its own failures, so the handlers below see only those of vformat().
    set_message(fmt::vformat(format, arguments).c_str());
  } catch (const std::bad_alloc&) {
    set_fixed_text(format_out_of_memory_text);
  } catch (...) {
    try {
      set_message(std::wstring(format.data(), format.size()).c_str());
    } catch (...) {
      set_fixed_text(format_out_of_memory_text);
    }
  }
}

}  // namespace detail

error::error(int code) : base(code) {}

error::error(int code, const char* text) : base(code, text) {}

error::error(const std::string& text) : base(-1) { set_text(std::string_view(text)); }

error::error(int code, const wchar_t* text) : base(code) { set_message(text); }

error::error(const std::wstring& text) : base(-1) { set_message(text.c_str()); }

fatal::fatal(const std::string& text) : base(-1) {
  set_text(std::string_view(text));
  report(*this);
}

fatal::fatal(const std::wstring& text) : base(-1) {
  set_message(text.c_str());
  report(*this);
}

fatal::fatal(int code, const char* text) : base(code, text) { report(*this); }

// No text is set here, so the report carries "Unknown exception".
logical_failure::logical_failure(int code) : logic_error(code) { report(*this); }

logical_failure::logical_failure(int code, const char* text) : logic_error(code, text) { report(*this); }

logical_failure::logical_failure(const std::string& text) : logic_error(text) { report(*this); }

logical_failure::logical_failure(int code, const wchar_t* text) : logic_error(code, text) { report(*this); }

logical_failure::logical_failure(const std::wstring& text) : logic_error(text) { report(*this); }

}  // namespace plx::exceptions

namespace plx::mi {

load_dll_imports_failed::load_dll_imports_failed() : error(-1, "Could not load dll imports") {}

}  // namespace plx::mi
