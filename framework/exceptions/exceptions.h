// The framework's exception hierarchy: every failure above the root layer is thrown as one of these classes.
// A thrown object carries a signed 32-bit error code (as a rule the Windows last error, -1 where there is
// none) and a narrow text (UTF-8 where it was built from wide text).
//
// `fatal` and `logical_failure` raise a diagnostic report when they are constructed (see
// base/diagnostics/reports.h), so that an observer (crash guard, debugger) sees broken invariants at the
// throw site. Control-flow exceptions (task cancellation) derive from `special_handling_exception_base`, which
// is not a std::exception, so generic handlers never swallow them.
//
// Exceptions are values: copies share nothing. Safe to construct and throw on any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace plx::exceptions {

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

  // Stores `message` as UTF-8. Never throws: a conversion failure leaves a fixed fallback text.
  void set_message(const wchar_t* message) noexcept;

 protected:
  base() noexcept = default;
  void set_text(const char* text);
  void set_text(std::string_view text);
  void set_code(int code) noexcept { code_ = code; }

 private:
  void release() noexcept;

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
