#include "base/log/empty_logger.h"

#include "base/log/message_stream.h"

namespace plx::log::logging_base {

MessageStream empty_logger::CreateStream(int level, const LogSite& site) { return MessageStream(nullptr, level, site); }

const std::wstring& empty_logger::GetLogFileName() const {
  // Never destroyed, so the reference stays good until the program ends.
  static const std::wstring* const empty = new std::wstring();
  return *empty;
}

}  // namespace plx::log::logging_base
