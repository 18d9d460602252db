// Package update against the strict update server: an installed package brought to the latest version by a
// chain of diffs rebuilt in memory, or in full when the diffs are not cheaper, when a diff fails, when a
// diff rebuilds another signed package, or when the run asks for it; cancellation; and the cross diff of
// the definitions part from the diff server. Only files that match their record's signature enter the USN
// cache.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/crypto/sha256.h"
#include "packages/engine/tests/update_fixture.h"
#include "tools/repo/cross_diff_answer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

TEST_F(PackageUpdate, AChainOfDiffsCheaperThanTheFullPackageRebuildsIt) {
  Records(1000, 300, 400);
  ServeDiff(L"name-2e-2f.vpx", Built(release, L"name-2e-2f.vpx").bytes);
  ServeDiff(L"name-2f-30.vpx", Built(release, L"name-2f-30.vpx").bytes);
  EXPECT_EQ(engine->UpdatePartVPXs(L"vps", nullptr, true), 0u) << Texts();
  EXPECT_EQ(Content(kTarget), latest);
  EXPECT_TRUE(Cached(kTarget, latest));
  EXPECT_EQ(engine->GetPart(L"vps")->installed.version, 0x30u);
  EXPECT_EQ(callbacks.stored_installed[L"vps"].version, 0x30u);
  EXPECT_EQ(engine->packages[L"name"]->installed.versions[0].version, 0x30u);
  EXPECT_EQ(callbacks.progress, std::vector<std::wstring>{L"name"});
}

// Every road that ends in the full package: the package is then the release's, and the cache names it.
TEST_F(PackageUpdate, TheFullPackageIsFetchedWhereTheChainIsDearerOrFails) {
  const struct {
    const char* name;
    std::uint32_t full;
    bool first_diff;          // the first diff is fetched
    const bytes* second_diff;  // what is served as the second diff, or none
    bool no_diffs;
    std::wstring logged;
  } cases[] = {
      {"diffs as dear as the package", 700, false, nullptr, false,
       L"UpdateToFull: setting full vpx download because the full package is smaller than all required diffs (700 <= 700)"},
      {"a second diff that does not apply", 1000, true, nullptr, false, L"UpdateToFull: PerformDiff(name, 2f, 30) failed 0x"},
      {"a second diff rebuilding another signed package", 1000, true, &backwards, false,
       L"UpdateToFull: pkgDiffStorage.Save('C:\\Setup\\name-30.vpx') has failed with error 0x0000A001"},
      {"nodiffs", 1000, false, nullptr, true,
       L"UpdateToFull: setting full vpx download because of /nodiffs option or Internal build with changed url"},
  };
  const bytes garbage = signed_form("no diff at all");
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(kTarget);
    repository::testing::StartRecording();
    Records(c.full, 300, 400);
    state->no_diffs = c.no_diffs;
    if (c.first_diff) {
      ServeDiff(L"name-2e-2f.vpx", Built(release, L"name-2e-2f.vpx").bytes);
      ServeDiff(L"name-2f-30.vpx", c.second_diff ? *c.second_diff : garbage);
    }
    ServeFull();
    EXPECT_EQ(engine->UpdatePartVPXs(L"vps", nullptr, false), 0u) << Texts();
    EXPECT_EQ(LoggedStarting(c.logged), 1) << Texts();
    EXPECT_EQ(Content(kTarget), latest);
    EXPECT_TRUE(Cached(kTarget, latest));
    std::vector<std::string> asked;
    if (c.first_diff) asked = {"/repo/name-2e-2f.vpx", "/repo/name-2f-30.vpx"};
    asked.push_back("/repo/name-30.vpx");
    EXPECT_EQ(NewRequests(server(), seen), asked);
  }
}

TEST_F(PackageUpdate, APresentValidPackageNeedsNoRequestAndACancelEndsThePart) {
  Records(1000, 300, 400);
  Put(kTarget, Built(release, L"name-30.vpx").bytes);
  callbacks.cancel = true;
  EXPECT_EQ(engine->UpdatePartVPXs(L"vps", nullptr, true), kPkgCancelled);
  EXPECT_TRUE(Cached(kTarget, latest));
  // The part is not marked installed.
  EXPECT_EQ(callbacks.stored_installed.count(L"vps"), 0u);
  EXPECT_EQ(engine->GetPart(L"vps")->installed.version, 0xFFFFFFFFu);
}

// The chain starts from the installed package as its check read it: one swapped right after the check changes
// nothing of the rebuild (a rebuild from the swapped bytes would fail and ask for the full package).
TEST_F(PackageUpdate, TheChainStartsFromTheBytesItsCheckRead) {
  Records(1000, 300, 400);
  ServeDiff(L"name-2e-2f.vpx", Built(release, L"name-2e-2f.vpx").bytes);
  ServeDiff(L"name-2f-30.vpx", Built(release, L"name-2f-30.vpx").bytes);
  SwapAfterCheck swap(L"C:\\Setup\\name-2e.vpx", [] {
    Put(L"C:\\Setup\\name-2e.vpx", signed_form("another package"));
    return true;
  });
  EXPECT_EQ(engine->UpdatePartVPXs(L"vps", nullptr, true), 0u) << Texts();
  EXPECT_TRUE(swap.swapped());
  EXPECT_EQ(Content(kTarget), latest);
}

// The cache vouches for a package in later runs without a check: it records the file its check read, held
// against writers, renames and deletion until the record is made.
TEST_F(PackageUpdate, TheCacheRecordsTheFileItsCheckHeld) {
  const struct {
    const char* name;
    bool present;  // the package lies in the folder, else it is fetched
  } cases[] = {{"a fetched package", false}, {"a package already present", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(kTarget);
    Records(700, 300, 400);  // the diffs are dearer: the full package is fetched
    if (c.present) {
      Put(kTarget, Built(release, L"name-30.vpx").bytes);
    } else {
      ServeFull();
    }
    Put(L"C:\\Setup\\other.vpx", installed);
    // Each way of putting another file in its place is refused while the record is made.
    SwapAfterCheck swap(kTarget, [&] {
      const HANDLE writer = CreateFileW(kTarget, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
      const bool written = writer != INVALID_HANDLE_VALUE;
      if (written) CloseHandle(writer);
      const bool replaced = MoveFileExW(L"C:\\Setup\\other.vpx", kTarget, MOVEFILE_REPLACE_EXISTING);
      const bool removed = DeleteFileW(kTarget);
      return written || replaced || removed;
    });
    EXPECT_EQ(engine->UpdatePartVPXs(L"vps", nullptr, false), 0u) << Texts();
    EXPECT_TRUE(swap.ran());
    EXPECT_FALSE(swap.swapped());
    EXPECT_EQ(Content(kTarget), latest);
    EXPECT_TRUE(Cached(kTarget, latest));
  }
}

// An internal build diffs only against what came from the same server: a changed last URL fetches in full,
// and so does the part "vusk2" always; a release build diffs whatever the last URL.
TEST_F(PackageUpdate, AnInternalBuildWhoseServerChangedFetchesInFull) {
  const struct {
    const char* name;
    std::string version_type;
    std::string last_url;  // "same": the chosen URL
    bool full;
    std::wstring part = L"vps";
  } cases[] = {
      {"internal, same server", "Internal", "same", false},
      {"internal, another server", "Internal", "http://elsewhere.invalid/repo", true},
      {"internal, no last URL", "Internal", "", false},
      {"a release build", "Release", "http://elsewhere.invalid/repo", false},
      {"vusk2 of an internal build, same server", "Internal", "same", true, L"vusk2"},
      {"vusk2 of an internal build, no last URL", "Internal", "", true, L"vusk2"},
      {"vusk2 of a release build", "Release", "same", false, L"vusk2"},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(kTarget);
    std::string servers = ServersSpec();
    servers.insert(servers.find('\n') + 1, "VersionType=" + c.version_type + "\n");
    WriteServerFiles(kSetup, servers);
    const std::string last = c.last_url == "same" ? server().url("/repo") : c.last_url;
    Put(L"C:\\Setup\\Stats.ini", Bytes("[Urls]\nLastVpsUrl=" + last + "\n"));
    // Loaded first: loading drops the choices made.
    ASSERT_EQ(engine->ChooseServer(L"vps"), 0u);
    wrapper->servers.chosen[L"vps"] = std::make_shared<downloader::ChosenUrl>(downloader::ChosenUrl{
        platform::from_utf8(server().url("/repo")), {}});
    Records(1000, 300, 400, c.part);
    std::vector<std::string> asked;
    if (c.full) {
      ServeFull();
      asked = {"/repo/name-30.vpx"};
    } else {
      ServeDiff(L"name-2e-2f.vpx", Built(release, L"name-2e-2f.vpx").bytes);
      ServeDiff(L"name-2f-30.vpx", Built(release, L"name-2f-30.vpx").bytes);
      asked = {"/repo/name-2e-2f.vpx", "/repo/name-2f-30.vpx"};
    }
    EXPECT_EQ(engine->UpdatePartVPXs(c.part, nullptr, false), 0u) << Texts();
    EXPECT_EQ(Content(kTarget), latest);
    EXPECT_EQ(NewRequests(server(), seen), asked);
  }
}

// The cross diff of the definitions part: an installed "vps_32" rebuilt into the latest "vps_defs_common".
class CrossDiffUpdate : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    repo::release_spec old_spec;
    old_spec.parts.push_back(Part(L"vps", L"vps", 1, L"vps_32", 0x10));
    const auto old_release = repo::build_release(old_spec);
    source = Built(old_release, L"vps_32-10.vpx").bytes;
    repo::release_spec spec;
    spec.parts.push_back(Part(L"vps", L"vps", 2, L"vps_defs_common", 0x20));
    release = repo::build_release(spec);
    target = Unpacked(Built(release, L"vps_defs_common-20.vpx").bytes);
    std::string servers = ServersSpec();
    servers.insert(servers.find('\n') + 1, "CrossDiffServer=127.0.0.1:" + std::to_string(diffs.port()) + "\n");
    WriteServerFiles(kSetup, servers);
    Put(L"C:\\Setup\\vps_32-10.vpx", Unpacked(source));  // installed packages lie unpacked
    WarmUpJournal();

    PartInfo* program = engine->FindOrCreatePart(L"program");
    program->loaded_installed_version = 0x12000001;  // 18.0.1
    PartInfo* vps = engine->FindOrCreatePart(L"vps");
    vps->folder = kSetup;
    vps->latest.type = L"vps";
    vps->latest_packages = {L"vps_defs_common"};
    PackageInfo* installed = engine->FindOrCreatePackage(L"vps_32");
    installed->current = 0;
    installed->installed = {L"vps_32", {{0x10, 1}}, Sig(Unpacked(source))};
    PackageInfo* latest = engine->FindOrCreatePackage(L"vps_defs_common");
    latest->folder = kSetup;
    latest->current = 1;
    // No diff chain: without the cross diff the full package is the only road.
    latest->latest = {L"vps_defs_common", {{0x20, 1000}}, Sig(target)};
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(diffs);
    EngineTest::TearDown();
  }

  // The diff server's path for the two packages.
  std::string DiffPath() const {
    const auto text = [](const bytes& signed_file) {
      const bytes s = signature_of(signed_file);
      return strings::BytesToHex(s.data(), s.size(), true, "");
    };
    const auto digest = [](const std::string& t) {
      std::uint8_t d[32];
      root::sha256_compute(t.data(), t.size(), d);
      return strings::BytesToHex(d, sizeof(d), true, "");
    };
    const std::string a = digest(text(Unpacked(source)));
    return "/diffs/" + a.substr(0, 2) + "/" + a.substr(2, 2) + "/" + a.substr(4, 2) + "/" + a + "-" +
           digest(text(target)) + ".vpxd";
  }
  // A diff server's answer whose length field says `more` bytes beyond its payload.
  static bytes LongerThanItIs(bytes answer, std::uint32_t more) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | answer[80 + i];
    length += more;
    for (int i = 0; i < 4; ++i) answer[80 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return answer;
  }

  update_server diffs;
  bytes source;
  bytes target;
  std::vector<repo::built_file> release;
};

// The diff applies to the source as its check read it: a source swapped right after the check still
// rebuilds the target (the swapped bytes would rebuild nothing and ask for the full package).
TEST_F(CrossDiffUpdate, TheDiffAppliesToTheSourceBytesItsCheckRead) {
  diffs.expect(get(DiffPath()),
               body(repo::make_cross_diff_answer(source, Built(release, L"vps_defs_common-20.vpx").bytes)));
  SwapAfterCheck swap(L"C:\\Setup\\vps_32-10.vpx", [] {
    Put(L"C:\\Setup\\vps_32-10.vpx", signed_form("another package"));
    return true;
  });
  EXPECT_EQ(engine->UpdatePartVPXs(L"vps", nullptr, false), 0u) << Texts();
  EXPECT_TRUE(swap.swapped());
  EXPECT_EQ(LoggedStarting(L"CrossDiff: diff was successfully applied"), 1) << Texts();
  EXPECT_EQ(Content(L"C:\\Setup\\vps_defs_common-20.vpx"), target);
}

TEST_F(CrossDiffUpdate, TheDiffServersAnswerBuildsTheTargetOrTheFullPackageFollows) {
  const bytes served = repo::make_cross_diff_answer(source, Built(release, L"vps_defs_common-20.vpx").bytes);
  // An answer that rebuilds another validly signed package than the target.
  repo::release_spec other;
  other.parts.push_back(Part(L"vps", L"vps", 1, L"vps_32", 0x11));
  const bytes wrong = repo::make_cross_diff_answer(source, Built(repo::build_release(other), L"vps_32-11.vpx").bytes);
  const struct {
    const char* name;
    answer reply;
    bool full;
    std::wstring logged;
  } cases[] = {
      {"a diff of the target", body(served), false,
       L"CrossDiff: diff was successfully applied ~ 'C:\\Setup\\vps_defs_common-20.vpx' created"},
      {"not found", Status(404), true, L"CrossDiff: http get returned error 4316 and status 404"},
      {"a length past the body", body(LongerThanItIs(served, 1)), true,
       L"The diff has invalid content!"},
      {"a diff rebuilding another package", body(wrong), true,
       L"CrossDiff: pkgDiffStorage.Save('C:\\Setup\\vps_defs_common-20.vpx') has failed with error 0x0000A001"},
  };
  std::size_t seen = 0;
  std::size_t diffs_seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(L"C:\\Setup\\vps_defs_common-20.vpx");
    repository::testing::StartRecording();
    diffs.expect(get(DiffPath()), c.reply);
    if (c.full) server().expect(get("/repo/vps_defs_common-20.vpx"), body(Built(release, L"vps_defs_common-20.vpx").bytes));
    EXPECT_EQ(engine->UpdatePartVPXs(L"vps", nullptr, false), 0u) << Texts();
    EXPECT_EQ(LoggedStarting(c.logged), 1) << Texts();
    EXPECT_EQ(Content(L"C:\\Setup\\vps_defs_common-20.vpx"), target);
    EXPECT_EQ(diffs.requests().back().header("User-Agent"), "dorad! Vavovorav (mervik)");
    EXPECT_EQ(NewRequests(diffs, diffs_seen), std::vector<std::string>{DiffPath()});
    EXPECT_EQ(NewRequests(server(), seen),
              c.full ? std::vector<std::string>{"/repo/vps_defs_common-20.vpx"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace plx::mervik::testing
