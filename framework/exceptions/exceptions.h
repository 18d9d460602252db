// The framework's exception hierarchy: every failure above the root layer is thrown as one of these classes.
// A thrown object carries a signed 32-bit error code (as a rule the Windows last error, -1 where there is
// none) and a narrow text (UTF-8 where it was built from wide text).
//
// `fatal` and `logical_failure` raise a diagnostic report when they are constructed (see
// base/diagnostics/reports.h), so that an observer (crash guard, debugger) sees broken invariants at the
// throw site. Control-flow exceptions (task cancellation) derive from `special_handling_exception_base`, which
// is not a std::exception, so generic handlers never swallow them.
//
// Formatted texts: `error(error_formatted, code, "format {}", arguments...)`, with the code left out for -1.
// A narrow format takes integers, narrow and wide strings (wide ones are inserted as UTF-8, see
// framework/strings/wide_format.h); a wide format takes integers and wide strings and its result is stored
// as UTF-8. Format strings are checked when the code is compiled. The formatted constructors do not throw:
// should formatting fail at run time the text is the unformatted format string, and when memory runs out
// a fixed text.
//
// Exceptions are values: copies share nothing. Safe to construct and throw on any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>
#include <fmt/xchar.h>

#include "base/diagnostics/reports.h"
#include "framework/strings/wide_format.h"

namespace plx::exceptions {

// Selects the formatted constructors.
struct error_formatted_t {
  explicit error_formatted_t() = default;
};
inline constexpr error_formatted_t error_formatted{};

namespace detail {

class base : public std::exception {
 public:
  base(int code, const char* text);
  explicit base(int code);
  base(const base& other);
  base& operator=(const base& other);
  ~base() override;

  // The text, or "Unknown exception" when the object was built without one.
  const char* what() const noexcept override;
  int code() const noexcept { return code_; }

  // Stores `message` as UTF-8 (a null message leaves no text). Never throws: a conversion failure leaves a
  // fixed fallback text.
  void set_message(const wchar_t* message) noexcept;

 protected:
  base() noexcept = default;
  void set_text(const char* text);
  void set_text(std::string_view text);
  void set_code(int code) noexcept { code_ = code; }
  // The bodies of the formatted constructors.
  void set_formatted_text(fmt::string_view format, fmt::format_args arguments) noexcept;
  void set_formatted_message(fmt::wstring_view format, fmt::wformat_args arguments) noexcept;

 private:
  void release() noexcept;
  // A literal that outlives the object; not copied, not freed.
  void set_fixed_text(const char* literal) noexcept;

  char* text_ = nullptr;
  bool text_owned_ = false;  // false for the fixed fallback literals
  int code_ = -1;
};

}  // namespace detail

class error : public detail::base {
 public:
  explicit error(int code);
  error(int code, const char* text);
  explicit error(const std::string& text);
  error(int code, const wchar_t* text);
  explicit error(const std::wstring& text);

  template <class... Args>
  error(error_formatted_t, int code, strings::narrow_format_string<Args...> format, Args&&... arguments) noexcept {
    set_code(code);
    set_formatted_text(fmt::string_view(format), fmt::make_format_args(strings::detail::to_format_arg(
                                         std::forward<Args>(arguments))...));
  }
  template <class... Args>
  error(error_formatted_t, strings::narrow_format_string<Args...> format, Args&&... arguments) noexcept
      : error(error_formatted, -1, format, std::forward<Args>(arguments)...) {}

  template <class... Args>
  error(error_formatted_t, int code, fmt::wformat_string<Args...> format, Args&&... arguments) noexcept {
    set_code(code);
    set_formatted_message(fmt::wstring_view(format), fmt::make_wformat_args(arguments...));
  }
  template <class... Args>
  error(error_formatted_t, fmt::wformat_string<Args...> format, Args&&... arguments) noexcept
      : error(error_formatted, -1, format, std::forward<Args>(arguments)...) {}

 protected:
  error() noexcept = default;
};

class logic_error : public error {
 public:
  using error::error;
};

class runtime_error : public error {
 public:
  using error::error;
};

class property_error : public error {
 public:
  using error::error;
};

using dump_function = void (*)(const std::exception& exception, const CONTEXT& context) noexcept;

// Base of the exceptions that raise a report when constructed. Empty: E's constructors call `report`
// once their text is complete; copies raise nothing. `report` is inlined into the constructor, so the
// context captured three frames up names the code that constructs the exception.
template <class E, dump_function Dump>
class dumper {
 protected:
  dumper() noexcept = default;
  __attribute__((always_inline)) static void report(const E& self) noexcept {
    Dump(self, dump::capture_context(3));
  }
};

// Broken invariants and misuse the program cannot reasonably survive; reported with a standard dump.
class fatal : public detail::base, public dumper<fatal, dump::standard> {
 public:
  explicit fatal(const std::string& text);
  explicit fatal(const std::wstring& text);
  fatal(int code, const char* text);
};

// Logic failures; reported with a stack dump of the throwing thread. Offers the forms of `error`.
class logical_failure : public logic_error, public dumper<logical_failure, dump::stack_this_thread> {
 public:
  explicit logical_failure(int code);
  logical_failure(int code, const char* text);
  explicit logical_failure(const std::string& text);
  logical_failure(int code, const wchar_t* text);
  explicit logical_failure(const std::wstring& text);

  template <class... Args>
  logical_failure(error_formatted_t, int code, strings::narrow_format_string<Args...> format,
                  Args&&... arguments) noexcept
      : logic_error(error_formatted, code, format, std::forward<Args>(arguments)...) {
    report(*this);
  }
  template <class... Args>
  logical_failure(error_formatted_t, strings::narrow_format_string<Args...> format, Args&&... arguments) noexcept
      : logic_error(error_formatted, -1, format, std::forward<Args>(arguments)...) {
    report(*this);
  }
  template <class... Args>
  logical_failure(error_formatted_t, int code, fmt::wformat_string<Args...> format, Args&&... arguments) noexcept
      : logic_error(error_formatted, code, format, std::forward<Args>(arguments)...) {
    report(*this);
  }
  template <class... Args>
  logical_failure(error_formatted_t, fmt::wformat_string<Args...> format, Args&&... arguments) noexcept
      : logic_error(error_formatted, -1, format, std::forward<Args>(arguments)...) {
    report(*this);
  }
};

// Marker of exceptions that generic handlers must let pass (task cancellation). Not a std::exception.
class special_handling_exception_base {
 public:
  virtual ~special_handling_exception_base() = default;
};

// Thrown by no code of the system as built; the availability test of module interfaces catches it.
class delay_load_failed : public error {
 public:
  using error::error;
};

}  // namespace plx::exceptions

namespace plx::mi {

// The only failure of binding a module's imports: "Could not load dll imports", code -1.
class load_dll_imports_failed : public plx::exceptions::error {
 public:
  load_dll_imports_failed();
};

}  // namespace plx::mi
