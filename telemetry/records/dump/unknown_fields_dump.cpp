// The printers of what the schemas do not name: parsed fields and raw bytes (see message_dump.h).
#include <algorithm>
#include <cctype>
#include <ctime>
#include <iomanip>
#include <locale>
#include <mutex>
#include <set>

#include <google/protobuf/unknown_field_set.h>

#include "telemetry/records/dump/message_dump.h"

namespace plx::tolbin_client {

namespace {

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

const char* WireTypeName(UnknownField::Type type) {
  switch (type) {
    case UnknownField::TYPE_VARINT: return "TYPE_VARINT";
    case UnknownField::TYPE_FIXED32: return "TYPE_FIXED32";
    case UnknownField::TYPE_FIXED64: return "TYPE_FIXED64";
    case UnknownField::TYPE_LENGTH_DELIMITED: return "TYPE_LENGTH_DELIMITED";
    case UnknownField::TYPE_GROUP: return "TYPE_GROUP";
  }
  return "Unknown";
}

// The hex mode set on a stream stays on, so it is switched back to decimal here; otherwise the
// next field number would be printed in hex. 300 gives "Value: 300 0x12c".
void Value(std::ostream& out, const std::string& prefix, std::uint64_t value) {
  out << prefix << "Value: " << value << " 0x" << std::hex << value << std::dec << "\n";
}

// The fields of `bytes` when they parse as a message with at least one field whose numbers each come in one
// unbroken run.
bool ParseAsMessage(const std::string& bytes, UnknownFieldSet& fields) {
  // Zero bytes parse without error into no fields, so the count test is what sends an empty value
  // to the hex branch.
  if (!fields.ParseFromString(bytes) || fields.field_count() == 0) return false;
  std::set<int> seen;
  for (int i = 0; i < fields.field_count(); ++i) {
    const int number = fields.field(i).number();
    // Field numbers 1, 1, 2 pass as a repeated field followed by another. With 1, 2, 1 the second
    // run of 1 finds its number already in the set, and the bytes are refused. The test filters
    // out text or binary data that happens to parse.
    if (i > 0 && fields.field(i - 1).number() == number) continue;
    if (!seen.insert(number).second) return false;
  }
  return true;
}

// Prints one level of fields and calls itself for nested ones, with `depth` being the level
// printed now. DumpUnknownFields starts it at 1, so the deepest call has depth kMaxDumpDepth and
// prints what lies below it as hex.
void DumpFields(std::ostream& out, const std::string& prefix, const UnknownFieldSet& fields, int depth) {
  const std::string inner = prefix + " | ";
  for (int i = 0; i < fields.field_count(); ++i) {
    const UnknownField& field = fields.field(i);
    out << prefix << "Field #" << field.number() << "\n";
    out << inner << "Type: " << WireTypeName(field.type()) << "\n";
    switch (field.type()) {
      case UnknownField::TYPE_VARINT: Value(out, inner, field.varint()); break;
      case UnknownField::TYPE_FIXED64: Value(out, inner, field.fixed64()); break;
      case UnknownField::TYPE_FIXED32: Value(out, inner, field.fixed32()); break;
      case UnknownField::TYPE_LENGTH_DELIMITED: {
        // The depth is counted here, never taken from the bytes.
        UnknownFieldSet nested;
        // The depth is tested first, so at the limit the bytes are not parsed at all.
        if (depth < kMaxDumpDepth && ParseAsMessage(field.length_delimited(), nested)) {
          DumpFields(out, inner, nested, depth + 1);
        } else {
          DumpHex(out, inner, field.length_delimited());
        }
        break;
      }
      case UnknownField::TYPE_GROUP:
        if (depth < kMaxDumpDepth) {
          // A group's fields are indented two levels below the field line, those of a
          // length-delimited message one.
          DumpFields(out, inner + " | ", field.group(), depth + 1);
        } else {
          std::string bytes;
          // A group is held only as parsed fields, so it is serialized again to give DumpHex some
          // bytes to print.
          field.group().SerializeToString(&bytes);
          DumpHex(out, inner, bytes);
        }
        break;
    }
  }
}

}  // namespace

void DumpUnknownFields(std::ostream& out, const std::string& prefix, const UnknownFieldSet& fields) {
  DumpFields(out, prefix, fields, 1);
}

void DumpPayload(std::ostream& out, const std::string& prefix, const std::string& bytes) {
  UnknownFieldSet fields;
  // The outermost bytes need only parse: the unbroken-run test of ParseAsMessage is not applied
  // here, and an empty payload prints nothing.
  if (fields.ParseFromString(bytes)) {
    DumpUnknownFields(out, prefix, fields);
  } else {
    DumpHex(out, prefix, bytes);
  }
}

void DumpHex(std::ostream& out, const std::string& prefix, const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  const std::locale& classic = std::locale::classic();
  // Ten blanks put each column digit above the second hex digit of its byte: eight digits of
  // offset, one blank, then the byte's first digit. Empty input prints this line alone.
  out << prefix << "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    const std::size_t count = std::min<std::size_t>(16, bytes.size() - row);
    std::string line = prefix;
    // The offset is written as eight hex digits, highest first, so the second row starts with
    // 00000010.
    for (int shift = 28; shift >= 0; shift -= 4) line += digits[(row >> shift) & 15];
    std::string characters;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[row + i]);
      line += ' ';
      line += digits[c >> 4];
      line += digits[c & 15];
      // The classic locale keeps the character column the same whatever the global locale is;
      // bytes from 0x80 up become dots before isprint is asked.
      characters += c < 0x80 && std::isprint(static_cast<char>(c), classic) ? static_cast<char>(c) : '.';
    }
    // A short last row is filled up so that its character column lines up with the rows above: 5
    // bytes leave 11 missing cells, or 33 blanks.
    line.append(3 * (16 - count), ' ');
    out << "\n" << line << "  " << characters;
  }
  out << "\n";
}

std::string LocalCTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  // ctime's buffer is shared by the process.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  const char* text = std::ctime(&time);
  // The text is copied before the guard is released, since the next ctime call may overwrite the
  // buffer. The mutex orders only the calls made through this function.
  return text ? std::string(text) : std::string();
}

}  // namespace plx::tolbin_client
