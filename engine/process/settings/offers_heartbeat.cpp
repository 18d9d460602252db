// The weekly offers heartbeat (see local_storage_operations.h).
#include <cstdint>
#include <ctime>
#include <string>

#include "base/ini/ini_values.h"
#include "engine/process/settings/local_storage_operations.h"
#include "engine/state/mervik_state.h"
#include "offers/local_storage.h"
#include "telemetry/installer/events/browser_data.h"
#include "telemetry/installer/events/event_client.h"

namespace plx::mervik {

namespace {

constexpr std::int64_t kHeartbeatPeriod = 604800;  // seconds: one week

}  // namespace

void SendOffersHeartbeat(LocalStorage& storage, MervikState& state) {
  SendOffersHeartbeat(storage, state, static_cast<std::int64_t>(std::time(nullptr)));
}

void SendOffersHeartbeat(LocalStorage& storage, MervikState& state, std::int64_t now) {
  const std::wstring path = state.mSymbols.ExpandPath(L"%SETUPPATH%", L"Stats.ini");
  // Read whole: a time after 2038 does not fit 32 bits.
  const std::int64_t last = ini::read_int64(path, L"Common", L"OfferLastHeartBeat");
  if (last != 0 && now < last + kHeartbeatPeriod) return;
  const auto event = event_manager::MakeEvent(1, 13, 5);
  antivirus::events::Offers offers;
  antivirus::events::CollectBrowserData(offers);
  antivirus::events::SetOffersParam(*event, offers);
  storage.SendEvent(event);
  ini::write_int64(path, L"Common", L"OfferLastHeartBeat", now);  // its result stays the last error
}

}  // namespace plx::mervik
