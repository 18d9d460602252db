/*
 * Maps format ids to creators and builds records through them, from events or from a stored
 * payload. Stored records come without their event types, so these are read back out of the
 * payload by a parser for each format. A format must be registered before a record of it can be
 * created. The map is guarded by one lock, and the two functions at the end fill it: one may be
 * called repeatedly, the other throws when a format is already there.
 */
#include "telemetry/records/formats/record_registry.h"

#include <mutex>

#include "base/diagnostics/reports.h"
#include "base/lifetime/singleton.h"
#include "framework/exceptions/exceptions.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/client/client_log.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"
#include "telemetry/records/formats/ostrel_record_data.h"
#include "telemetry/records/formats/tolbin_record_data.h"

namespace plx::tolbin_client {

namespace RecordData_Impl {

namespace {

using registry_holder = lifetime::basic_singleton<creator_map, lifetime::const_longevity_traits<200999>>;

// Both parsers call this for an event without a usable type and then go on with the next one, so
// the other events keep their types.
void ReportMissingType(const char* line) {
  exceptions::dump::raise_report("Empty Tolbin Error Event type", exceptions::dump::kind::standard);
  ClientLog().error() << line;
}

EventTypeSet TypesOfV3(const Bytes& payload) {
  EventTypeSet types;
  tolbin_data::proto::Record record;
  // Zero bytes can parse as a message with no fields, so an empty payload is tested separately to
  // be logged as a failure.
  if (payload.empty() || !record.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    ClientLog().error() << "DeserializeEventTypes: tolbin_1 parse failed.";
    return types;
  }
  for (const auto& event : record.event()) {
    if (event.type().empty()) {
      ReportMissingType("The event type is not specified.");
      continue;
    }
    types.emplace(event.type().begin(), event.type().end());
  }
  return types;
}

EventTypeSet TypesOfV4(const Bytes& payload) {
  EventTypeSet types;
  ostrel::proto::InternalEnvelopeWin envelope;
  if (payload.empty() || !envelope.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    ClientLog().error() << "DeserializeEventTypes: tolbin_v4 parse failed.";
    return types;
  }
  for (const auto& record : envelope.record()) {
    // A record without an event is skipped silently; one whose event lacks either number is
    // reported.
    if (!record.has_event()) continue;
    if (!record.event().has_type() || !record.event().has_subtype()) {
      ReportMissingType("The event type is not specified (v4).");
      continue;
    }
    types.insert({record.event().type(), record.event().subtype()});
  }
  return types;
}

}  // namespace

creator_map& creator_map::instance() { return registry_holder::instance(); }

void creator_map::Register(std::int32_t id, Creator creator) {
  const std::lock_guard<std::mutex> guard(lock_);
  // emplace leaves an existing entry alone, so a second registration throws and the first creator
  // stays in use.
  if (!creators_.emplace(id, std::move(creator)).second) {
    throw exceptions::error("plx::tolbin_client::RecordData_Impl::creator_map::Register: already registered.");
  }
}

std::vector<std::int32_t> creator_map::Formats() {
  std::vector<std::int32_t> ids;
  const std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [id, creator] : creators_) ids.push_back(id);
  return ids;
}

std::shared_ptr<RecordData> creator_map::Create(std::int32_t id) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = creators_.find(id);
  if (found == creators_.end()) return nullptr;
  // The creator runs while the lock is held. It must not call back into the registry, because this
  // mutex cannot be locked twice by one thread.
  return found->second();
}

std::shared_ptr<RecordData> creator_map::CreateFromEvents(std::int32_t id, const EventList& events,
                                                          const IdentityBundle& identity, std::uint32_t flags) {
  std::shared_ptr<RecordData> record = Create(id);
  // An unknown format and a failed fill both give null, so the caller cannot tell them apart from
  // the result.
  if (!record || !record->FillFromEvents(events, identity, flags)) return nullptr;
  return record;
}

std::shared_ptr<RecordData> creator_map::CreateFromStored(std::int32_t id, Bytes payload, std::uint32_t flags,
                                                          std::int64_t record_time) {
  std::shared_ptr<RecordData> record = Create(id);
  if (!record) return nullptr;
  // The types must be read before the payload is moved into the record. If the payload does not
  // parse, the record is still returned, with an empty type set.
  EventTypeSet types = DeserializeEventTypes(id, payload);
  record->Restore(std::move(payload), flags, record_time, std::move(types));
  return record;
}

// The choice is made by id here, not by the registered creators: a new format needs its own
// branch, or its stored records come back without types and with an error line.
EventTypeSet creator_map::DeserializeEventTypes(std::int32_t id, const Bytes& payload) {
  if (id == TolbinRecordData::format_id) return TypesOfV3(payload);
  if (id == OstrelRecordData::format_id) return TypesOfV4(payload);
  ClientLog().error() << "DeserializeEventTypes : unsupported data format(" << id << ").";
  return {};
}

}  // namespace RecordData_Impl

void EnsureRecordFormats() {
  // The registry locks each call on its own; this lock joins the test and the registration, so two
  // threads calling at once do not both find a format missing and have the second Register throw.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  auto& registry = RecordData_Impl::creator_map::instance();
  // Create serves as the presence test: null means no creator for the id, and a record that does
  // get made is dropped at once.
  if (!registry.Create(TolbinRecordData::format_id)) {
    registry.Register(TolbinRecordData::format_id, [] { return std::make_shared<TolbinRecordData>(); });
  }
  if (!registry.Create(OstrelRecordData::format_id)) {
    registry.Register(OstrelRecordData::format_id, [] { return std::make_shared<OstrelRecordData>(); });
  }
}

// For a registry that holds neither format yet: after EnsureRecordFormats, or on a second call,
// the first Register throws and the second is not reached.
void RegisterRecordFormats() {
  auto& registry = RecordData_Impl::creator_map::instance();
  registry.Register(TolbinRecordData::format_id, [] { return std::make_shared<TolbinRecordData>(); });
  registry.Register(OstrelRecordData::format_id, [] { return std::make_shared<OstrelRecordData>(); });
}

}  // namespace plx::tolbin_client
