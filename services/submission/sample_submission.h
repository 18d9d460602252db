// The submission of the samples the antivirus service leaves in the data folder's "spool\suspic": after a
// definitions update each submit file goes to the sample servers through the streamback client, or (submit
// type 3) as an event to the run's event manager, and what is done or older than 48 hours is deleted. Log
// component "smpl_subm".
//
// Links in the spool folder are never read: a reparse point is only left to the age rule, which removes the
// link itself. A sample sent as an event is deleted only once the run's manager took it.
// Thread safety: runs on the calling operation's thread; nothing is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "services/submission/submit_file.h"

namespace plx::event_manager {
class IEventManager;
}  // namespace plx::event_manager
namespace CultrixSamples {
class SbCultrixSampleMetadata;
}  // namespace CultrixSamples
namespace plx::mervik::submission::proto {
class Submission;
}  // namespace plx::mervik::submission::proto

namespace plx::services::submission {

class StreambackClient;

inline constexpr std::int32_t kSampleCorrupt = 1392;  // ERROR_FILE_CORRUPT
inline constexpr std::int32_t kSampleCancelled = 1223;  // ERROR_CANCELLED

// 0, or the code that stopped the run. `run_manager`: the run's event manager (may be null: samples of
// submit type 3 then stay).
std::int32_t SubmitSamples(const std::shared_ptr<event_manager::IEventManager>& run_manager);

std::int32_t ProcessSample(const std::wstring& path, StreambackClient& client, bool send_streamback,
                           bool send_event, const std::shared_ptr<event_manager::IEventManager>& run_manager);
std::int32_t SubmitToStreamback(const std::wstring& path, const SubmitFileHeader& header, StreambackClient& client);
std::int32_t SendToTolbin(const SubmitFileHeader& header, const std::wstring& path,
                          const std::shared_ptr<event_manager::IEventManager>& run_manager);

CultrixSamples::SbCultrixSampleMetadata BuildSampleMetadata(const SubmitFileHeader& header);
mervik::submission::proto::Submission BuildSubmission(const SubmitFileHeader& header);

}  // namespace plx::services::submission
