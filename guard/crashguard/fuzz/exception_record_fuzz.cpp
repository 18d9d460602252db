// Fuzz target: the crash guard's first-chance classification over arbitrary exception records (codes, flags,
// parameter counts; a message pointing into a buffer of the target's with any announced length; an earlier
// record; a thrown type), and the reader of the exit signal's variable. A message is never read past 260
// bytes, an earlier record is taken only as given, and only a value of "0x" and eight hexadecimal digits
// names an event.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "guard/crashguard/dumps/exception_classification.h"
#include "guard/crashguard/hooks/exit_signal.h"

namespace {

// Bytes the message may be read from: the cap of 260 keeps every read inside.
constexpr std::size_t kMessageRoom = 520;

std::uint64_t take(const std::uint8_t*& data, std::size_t& size, std::size_t bytes) {
  std::uint64_t value = 0;
  const std::size_t n = bytes < size ? bytes : size;
  std::memcpy(&value, data, n);
  data += n, size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::crashguard;
  const std::uint8_t* const start = data;
  const std::size_t total = size;
  const auto code = static_cast<DWORD>(take(data, size, 4));
  const auto count = static_cast<DWORD>(take(data, size, 1) % (EXCEPTION_MAXIMUM_PARAMETERS + 2));
  const auto choices = static_cast<std::uint8_t>(take(data, size, 1));

  static unsigned char room[kMessageRoom];
  std::memset(room, 0, sizeof room);
  std::memcpy(room, data, size < 260 ? size : 260);

  EXCEPTION_RECORD earlier_record{};
  CONTEXT earlier_context{};
  EXCEPTION_POINTERS earlier{&earlier_record, &earlier_context};
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
  record.ExceptionCode = (choices & 1) ? (0xCEDE0000u | (code & 0xFFFF)) : code;
  record.ExceptionFlags = static_cast<DWORD>(take(data, size, 1));
  record.NumberParameters = count;
  for (DWORD i = 0; i < EXCEPTION_MAXIMUM_PARAMETERS; ++i) {
    record.ExceptionInformation[i] = static_cast<ULONG_PTR>(take(data, size, 8));
  }
  // Pointers into memory of the target's, so that only the announced lengths are arbitrary.
  if (choices & 2) record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(room + (choices >> 4));
  if (choices & 4) record.ExceptionInformation[2] = reinterpret_cast<ULONG_PTR>(&earlier);
  if (record.ExceptionCode == kCppExceptionCode && record.ExceptionInformation[2] != 0) {
    record.ExceptionInformation[2] = (choices & 8) ? reinterpret_cast<ULONG_PTR>(&typeid(std::bad_alloc))
                                                   : reinterpret_cast<ULONG_PTR>(&typeid(int));
  }
  const Classification c = ClassifyFirstChance(&pointers, (choices & 0x40) != 0, (choices & 0x80) != 0);
  const std::size_t reason = c.text.find("\nReason: ");
  if (reason != std::string::npos) {
    const std::size_t end = c.text.find("\nDump contains", reason);
    const std::size_t length = (end == std::string::npos ? c.text.size() : end) - reason - 9;
    if (length > 260) std::abort();
  }
  if (c.pointers != &pointers && c.pointers != &earlier) std::abort();
  const DWORD kept = count < EXCEPTION_MAXIMUM_PARAMETERS ? count : EXCEPTION_MAXIMUM_PARAMETERS;
  if (c.pointers == &earlier &&
      (earlier_record.NumberParameters != kept ||
       std::memcmp(earlier_record.ExceptionInformation, record.ExceptionInformation, kept * sizeof(ULONG_PTR)) != 0)) {
    std::abort();
  }

  std::wstring value;
  for (std::size_t i = 0; i + 1 < total && value.size() < 16; i += 2) {
    value.push_back(static_cast<wchar_t>(start[i] | (start[i + 1] << 8)));
  }
  if (ParseSignalEvent(value) && (value.size() != 10 || value[0] != L'0')) std::abort();
  return 0;
}
