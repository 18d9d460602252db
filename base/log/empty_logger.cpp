#include "base/log/empty_logger.h"

#include "base/log/message_stream.h"

namespace plx::log {

MessageStream logging_base::empty_logger::CreateStream(int level, const LogSite& site) { return MessageStream(nullptr, level, site); }

const std::wstring& logging_base::empty_logger::GetLogFileName() const {
  // Never destroyed, so the reference stays good until the program ends.
  static const std::wstring* const empty = new std::wstring();
  return *empty;
}

}  // namespace plx::log
