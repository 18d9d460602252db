// The exceptions of the service-platform RPC clients and the line filter that builds their texts: every
// character inserted passes the filter, which indents each line. A text is built by construction with a
// first line and by inserting texts, signed 32-bit numbers and booleans (as 1 or 0); what is thrown is a
// copy, with the same text and the same filter state.
//
// Thread safety: values; built and thrown on the calling thread.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "framework/exceptions/exceptions.h"

namespace pxp {

// Indents by `Spaces` after every line feed. Mode 0 starts as if after a line feed (the first line is
// indented too) and keeps empty lines; mode 1 starts clear and drops a line feed that follows a line feed.
template <int Spaces, int Mode>
class AddSpacesAfterLF {
 public:
  void put(char c, std::string& text) {
    if (Mode == 1 && c == '\n' && after_lf_) return;
    if (after_lf_) text.append(Spaces, ' ');
    after_lf_ = c == '\n';
    text.push_back(c);
  }

 private:
  bool after_lf_ = Mode == 0;
};

// The device of a filtered stream: appends every character through `Filter` to a text it does not own.
template <class Filter>
class filtered_text_sink : public std::streambuf {
 public:
  filtered_text_sink(std::string& text, Filter filter) : text_(text), filter_(filter) {}
  const Filter& filter() const { return filter_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) filter_.put(traits_type::to_char_type(c), text_);
    return traits_type::not_eof(c);
  }

 private:
  std::string& text_;
  Filter filter_;
};

// An unbuffered stream into a text through `Filter`: the text holds everything inserted so far.
template <class Filter>
class filtered_text_stream : public std::ostream {
 public:
  explicit filtered_text_stream(std::string& text, Filter filter = {}) : std::ostream(nullptr), sink_(text, filter) {
    rdbuf(&sink_);
  }
  const Filter& filter() const { return sink_.filter(); }

 private:
  filtered_text_sink<Filter> sink_;
};

class Exception : public plx::exceptions::detail::base {
 public:
  explicit Exception(const std::string& first_line);
  Exception(const Exception& other);
  Exception& operator=(const Exception&) = delete;
  ~Exception() override;

  const char* what() const noexcept override { return text_.c_str(); }

  Exception& operator<<(const char* text);
  Exception& operator<<(const std::string& text) { return *this << text.c_str(); }
  Exception& operator<<(std::int32_t number);
  Exception& operator<<(bool value);

 private:
  std::string text_;
  filtered_text_stream<AddSpacesAfterLF<2, 0>> stream_;
};

namespace rpc {

class RpcCallFailed : public Exception {
 public:
  RpcCallFailed() : Exception("Rpc call failed") {}
};

class RpcClientBindingFailed : public Exception {
 public:
  RpcClientBindingFailed() : Exception("Failed to create RPC client binding") {}
};

// The status line: the operation's text (with its own leading spaces), the status in decimal, ")" and a
// line feed.
template <class E>
[[noreturn]] void throwWithStatus(const char* operation, std::int32_t status) {
  E failure;
  failure << operation << status << ")\n";
  throw failure;
}

}  // namespace rpc
}  // namespace pxp
