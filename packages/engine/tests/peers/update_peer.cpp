// Test peer: one package update by diff chain (pkg_engine_update_sweep_test.cpp), on a machine whose setup
// folder the test prepared: servers.def naming the update server, the installed package "name-2e.vpx", and
// the USN cache file of an earlier run, if any.
//   update_peer <installed signature> <latest signature> <public DNS server>
// with the signatures in hex: brings the part "vps" to 0x30, saves the USN cache and exits with 0; 1 when the
// update failed, 2 on bad arguments.
#include <memory>
#include <string>
#include <vector>

#include "engine/state/mervik_state.h"
#include "framework/strings/hex.h"
#include "net/download/dld_wrapper.h"
#include "net/http/settings/network_settings.h"
#include "packages/engine/pkg_engine.h"
#include "packages/engine/tests/chain_records.h"
#include "packages/engine/tests/recording_callbacks.h"

namespace {

constexpr wchar_t kSetup[] = L"C:\\Setup";

bool ParseSignature(const wchar_t* text, plx::mervik::Signature64& signature) {
  std::vector<std::uint8_t> bytes;
  if (!plx::strings::HexStringToBytes(std::wstring_view(text), bytes) || bytes.size() != signature.size()) return false;
  std::copy(bytes.begin(), bytes.end(), signature.begin());
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace plx::mervik;
  Signature64 installed{};
  Signature64 latest{};
  if (argc != 4 || !ParseSignature(argv[1], installed) || !ParseSignature(argv[2], latest)) return 2;
  auto network = std::make_shared<plx::net::NetworkSettings>();
  network->publicDnsServers = {argv[3]};
  plx::net::SetNetworkSettings(network);

  testing::RecordingCallbacks callbacks;
  callbacks.cache.Load(kSetup);
  MervikState state;
  auto wrapper = std::make_shared<plx::downloader::DldWrapper>();
  PkgEngine engine(state, &callbacks, wrapper);
  engine.SetSetupDir(kSetup);
  testing::SetChainRecords(engine, kSetup, installed, latest, 1000, 300, 400);
  const std::uint32_t status = engine.UpdatePartVPXs(L"vps", nullptr, true);
  callbacks.cache.Save(kSetup);
  plx::net::SetNetworkSettings(nullptr);
  return status == 0 ? 0 : 1;
}
