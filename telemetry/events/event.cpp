// Events of the event manager (see event.h).
#include "telemetry/events/event.h"

#include <utility>

#include "framework/exceptions/exceptions.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"

namespace plx::event_manager {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;

// Throws instead of returning a marker value, since 0 is itself a valid session id and a caller
// could not tell a failed query from it.
std::int32_t CurrentSessionId() {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Failed to get session id of current process.");
  }
  return static_cast<std::int32_t>(session);
}

}  // namespace

std::int64_t CurrentEventTime() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // The high half is widened to 64 bits before the shift, because shifting a 32-bit DWORD by 32 is
  // undefined.
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  // 116444736010000000 ticks since 1601 become 10000000, one second after the start of 1970.
  return ticks - kUnixEpochInFileTime;
}

// The remaining members keep their in-class defaults. A failed session query leaves no object
// behind.
EventImpl::EventImpl() : time_(CurrentEventTime()), session_(CurrentSessionId()) {}

EventImpl::EventImpl(const EventType& type, std::int64_t time, std::int32_t session, std::int32_t data_type,
                     std::int32_t data_version, std::vector<std::uint8_t> data, CustomParams params)
    : type_(type),
      time_(time),
      session_(session),
      data_type_(data_type),
      data_version_(data_version),
      data_(std::move(data)),
      params_(std::move(params)) {}

// Replaces type, version and bytes together, so the labels describe the block held. This overload
// takes over the caller's buffer; the one below copies it and leaves the caller's vector
// unchanged.
void EventImpl::SetData(std::int32_t data_type, std::int32_t data_version, std::vector<std::uint8_t>&& data) {
  data_type_ = data_type;
  data_version_ = data_version;
  data_ = std::move(data);
}

void EventImpl::SetData(std::int32_t data_type, std::int32_t data_version, const std::vector<std::uint8_t>& data) {
  data_type_ = data_type;
  data_version_ = data_version;
  data_ = data;
}

}  // namespace plx::event_manager
