// The process-wide registry of record formats: creates the record of a format id, from events or from the
// stored bytes of the disk queue, and restores the event types of a stored payload.
//
// Threading: any thread; one lock serialises Register and Create (the creators only allocate).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "telemetry/records/formats/record_data.h"

namespace plx::tolbin_client {

namespace RecordData_Impl {

class creator_map {
 public:
  using Creator = std::function<std::shared_ptr<RecordData>()>;

  // The process-wide registry (a lifetime object, longevity 200999).
  static creator_map& instance();

  // plx::exceptions::error when the id is registered already.
  void Register(std::int32_t id, Creator creator);
  // A new empty record of the format; empty for an unknown id.
  std::shared_ptr<RecordData> Create(std::int32_t id);
  // Create and FillFromEvents; empty when the id is unknown or nothing could be built.
  std::shared_ptr<RecordData> CreateFromEvents(std::int32_t id, const EventList& events,
                                               const IdentityBundle& identity, std::uint32_t flags);
  // Create, then the payload's event types and Restore; a payload that does not parse still gives a record.
  std::shared_ptr<RecordData> CreateFromStored(std::int32_t id, Bytes payload, std::uint32_t flags,
                                               std::int64_t record_time);
  // The registered format ids, ascending.
  std::vector<std::int32_t> Formats();
  // The event types of a stored payload of the format, each failure logged.
  EventTypeSet DeserializeEventTypes(std::int32_t id, const Bytes& payload);

 private:
  std::mutex lock_;
  std::map<std::int32_t, Creator> creators_;
};

}  // namespace RecordData_Impl

// Registers format 1 (TolbinRecordData) and then format 3 (OstrelRecordData); "already registered" when one is.
void RegisterRecordFormats();
// The same for the formats not registered yet: what every standalone sender of the process calls.
void EnsureRecordFormats();

}  // namespace plx::tolbin_client
