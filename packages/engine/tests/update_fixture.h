// The package update tests' fixture: the strict update server holding the package "name" at 0x30 with its
// chain of diffs from 0x2F and 0x2E, the installed 0x2E package in the setup folder, and helpers to read what
// the server was asked for, what was logged and what the USN cache holds.
//
// Threading: the test's main thread; the servers run their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/usn/usn_cache.h"
#include "framework/strings/hex.h"
#include "packages/engine/tests/chain_records.h"
#include "packages/engine/tests/engine_fixture.h"
#include "packages/formats/packed_file.h"

namespace plx::mervik::testing {

constexpr wchar_t kTarget[] = L"C:\\Setup\\name-30.vpx";

inline Signature64 Sig(const bytes& signed_file) {
  Signature64 s{};
  const bytes raw = signature_of(signed_file);
  std::copy(raw.begin(), raw.end(), s.begin());
  return s;
}

// The paths asked for since the last look, and no request the server was not told of.
inline std::vector<std::string> NewRequests(const update_server& on, std::size_t& seen) {
  const auto all = on.requests();
  std::vector<std::string> paths;
  for (std::size_t i = seen; i < all.size(); ++i) paths.push_back(all[i].target);
  seen = all.size();
  EXPECT_TRUE(on.failures().empty()) << on.failures().front();
  return paths;
}

// The volume's USN journal is created by its first query, which fails: made before the engine records a file.
inline void WarmUpJournal() {
  Put(L"C:\\warm.txt", Bytes("warm"));
  const HANDLE warm = CreateFileW(L"C:\\warm.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  usn::UsnCache().UpdateFile(L"C:\\warm.txt", warm, L"t", false);
  CloseHandle(warm);
}

// Entries that begin with `text`, and every entry's text for a failure's message.
inline int LoggedStarting(const std::wstring& text) {
  int n = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    const std::wstring wide = call.wide.empty() ? platform::from_utf8(call.text) : call.wide;
    n += wide.rfind(text, 0) == 0;
  }
  return n;
}
inline std::string Texts() {
  std::string all;
  for (const auto& call : log::testing::calls_snapshot()) {
    all += (call.wide.empty() ? call.text : platform::to_utf8(call.wide)) + "\n";
  }
  return all;
}

inline bytes Unpacked(bytes file) {
  UnpackBufferInPlace(file);
  return file;
}

class PackageUpdate : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const auto v2e = Release(0x2E, {});
    Keep(v2e, L"name-2e.vpx", "v2e.vpx");
    const auto v2f = Release(0x2F, {{0x2E, "v2e.vpx"}});
    Keep(v2f, L"name-2f.vpx", "v2f.vpx");
    release = Release(0x30, {{0x2F, "v2f.vpx"}, {0x2E, "v2e.vpx"}});
    // A diff from 0x2F that rebuilds the installed 0x2E package, validly signed.
    backwards = Built(Release(0x2E, {{0x2F, "v2f.vpx"}}), L"name-2f-2e.vpx").bytes;
    installed = Unpacked(Built(v2e, L"name-2e.vpx").bytes);
    latest = Unpacked(Built(release, L"name-30.vpx").bytes);
    WriteServerFiles(kSetup, ServersSpec());
    Put(L"C:\\Setup\\name-2e.vpx", Built(v2e, L"name-2e.vpx").bytes);
    WarmUpJournal();
  }

  // A release of the package "name" at `version` with its chain of diffs from the kept old packages.
  std::vector<repo::built_file> Release(std::uint32_t version,
                                        const std::vector<std::pair<std::uint32_t, std::string>>& diffs) {
    repo::release_spec spec;
    spec.product_file = L"prod-vps.vpx";
    repo::part_spec part = Part(L"vps", L"vps", version, L"name", version);
    part.packages[0].files[0].source =
        SourceFile("v" + std::to_string(version) + ".txt", std::string(4000, 'a') + std::to_string(version * 7919));
    for (const auto& [from, kept] : diffs) part.packages[0].diffs.push_back({from, machine().host_c("Kept/" + kept), "kind"});
    spec.parts.push_back(part);
    return repo::build_release(spec);
  }
  void Keep(const std::vector<repo::built_file>& files, const std::wstring& name, const std::string& as) {
    const std::filesystem::path path = machine().host_c("Kept/" + as);
    std::filesystem::create_directories(path.parent_path());
    sign::write_all(path.string(), Built(files, name).bytes);
  }

  // The engine's records with these sizes of the full package and the diffs from 0x2F and 0x2E.
  PackageInfo& Records(std::uint32_t full, std::uint32_t diff2f, std::uint32_t diff2e,
                       const std::wstring& partType = L"vps") {
    return SetChainRecords(*engine, kSetup, Sig(installed), Sig(latest), full, diff2f, diff2e, partType);
  }
  void ServeDiff(const std::wstring& name, const bytes& content) {
    server().expect(get("/repo/" + platform::to_utf8(name)), body(content));
  }
  void ServeFull() { server().expect(get("/repo/name-30.vpx"), body(Built(release, L"name-30.vpx").bytes)); }
  bool Cached(const std::wstring& path, const bytes& signed_file) const {
    const Signature64 s = Sig(signed_file);
    return callbacks.cache.IsUnchanged(path, strings::BytesToHexW(s.data(), s.size(), true, L""));
  }

  std::vector<repo::built_file> release;
  bytes backwards;
  bytes installed;
  bytes latest;
};

}  // namespace plx::mervik::testing
