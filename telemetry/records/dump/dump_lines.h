// The line forms shared by the message printers of the text dump (see message_dump.h): a scalar field, a
// message field, a repeated string field, each with "__null__" for what is absent.
//
// Threading: pure functions of the stream.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

#include <google/protobuf/repeated_field.h>

namespace plx::tolbin_client::dump_lines {

inline void Value(std::ostream& out, std::int64_t value) { out << value; }
inline void Value(std::ostream& out, bool value) { out << (value ? "1" : "0"); }
inline void Value(std::ostream& out, const std::string& value) { out << value; }

// P, the label ("name: "), the value or "__null__", a line end.
template <class T>
void Scalar(std::ostream& out, const std::string& prefix, const char* label, bool present, const T& value) {
  out << prefix << label;
  if (present) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
      Value(out, value);
    } else {
      Value(out, static_cast<std::int64_t>(value));
    }
  } else {
    out << "__null__";
  }
  out << "\n";
}

// P and the name, then the message's lines with P + " | "; absent: P, the name, ": __null__".
template <class Message, class Print>
void Sub(std::ostream& out, const std::string& prefix, const char* name, bool present, const Message& message,
         Print print) {
  if (!present) {
    out << prefix << name << ": __null__\n";
    return;
  }
  out << prefix << name << "\n";
  print(out, prefix + " | ", message);
}

// One line per element, P, the name, "[index]: " and the text; nothing for an empty list.
inline void Strings(std::ostream& out, const std::string& prefix, const char* name,
                    const google::protobuf::RepeatedPtrField<std::string>& values) {
  for (int i = 0; i < values.size(); ++i) out << prefix << name << "[" << i << "]: " << values.Get(i) << "\n";
}

}  // namespace plx::tolbin_client::dump_lines
