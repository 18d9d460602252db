// The INI caches of the installed product's files: reloaded when the file gets a later write time, kept while
// it is missing, and empty while the product's state cannot be loaded.
#include "packages/setup_state/stats/ini_cache.h"

#include <gtest/gtest.h>

#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "packages/setup_state/tests/state_samples.h"
#include "platform/files/files.h"

namespace {

// Works on files whose write times it sets itself, so that reloads do not hang on the clock's
// resolution.
class IniCaches : public plx::mervik::testing::state_test {
 protected:
  // Gives State::Load a usable setup.ini; until then the caches find no path. Save precedes the
  // backup because that copies the bytes of the saved file.
  void install() {
    plx::mervik::SetupIni state = plx::mervik::testing::sample_state(1);
    ASSERT_TRUE(state.Save());
    ASSERT_TRUE(plx::mervik::BackupSetupIni(plx::mervik::testing::kSetupIni));
  }
  // Rewrites the file and moves its write time on by a second, as a later write would; with `same_time`
  // the file keeps the write time it had.
  void rewrite(const std::string& text, bool same_time = false) {
    const std::wstring path = std::wstring(plx::mervik::testing::kSetupFolder) + L"\\Stats.ini";
    // Read before write_host, which moves the write time.
    const std::uint64_t before = same_time ? write_time(path) : 0;
    write_host(setup_host() / "Stats.ini", text);
    // File times count 100 ns steps, so 10,000,000 is one second. The offset grows with each such
    // call, 1 s, then 2 s, so two writes within one clock tick still get rising times.
    const std::uint64_t time = same_time ? before : write_time(path) + 10'000'000ULL * ++seconds_;
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // FILETIME takes the 64-bit value as two halves; the null arguments below leave the creation
    // and access times alone.
    FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
  }
  static std::uint64_t write_time(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  }
  static std::wstring value(plx::mervik::IniCache& cache) {
    // A document without the section or key gives L"none", which is how the tests see an empty
    // document.
    return cache.GetIniFile()->find_section(L"Stats").get_string(L"n", L"none");
  }
  int seconds_ = 0;
};

TEST_F(IniCaches, ALaterWriteTimeReloadsAndAMissingFileKeepsTheCopy) {
  install();
  rewrite("[Stats]\nn=1\n");
  plx::mervik::StatsIniCache cache;
  EXPECT_EQ(value(cache), L"1");
  rewrite("[Stats]\nn=unread\n", true);
  EXPECT_EQ(value(cache), L"1") << "the write time has not moved: the copy read first is kept";
  rewrite("[Stats]\nn=2\n");
  EXPECT_EQ(value(cache), L"2");
  EXPECT_EQ(value(cache), L"2");
  std::filesystem::remove(setup_host() / "Stats.ini");
  EXPECT_EQ(value(cache), L"2");
  rewrite("[Stats]\nn=3\n");
  EXPECT_EQ(value(cache), L"3");
}

TEST_F(IniCaches, AMissingFileCachesAnEmptyDocumentAndEachCacheHasItsOwnFile) {
  install();
  plx::mervik::StatsIniCache stats;
  // No Stats.ini exists yet: load fails with ERROR_FILE_NOT_FOUND and an empty document is cached.
  EXPECT_EQ(value(stats), L"none");
  write_host(setup_host() / "servers.def", "[Stats]\nn=servers\n");
  plx::mervik::ServersDefCache servers;
  EXPECT_EQ(value(servers), L"servers");
  std::filesystem::create_directories(machine().host_c("Program Files/Dorad Software/Dorad/defs"));
  write_host(machine().host_c("Program Files/Dorad Software/Dorad/defs/plxdefs.ini"), "[Stats]\nn=defs\n");
  plx::mervik::PlxDefsIniCache defs;
  EXPECT_EQ(value(defs), L"defs");
  // Unqualified, the name is the global class with the single instance, not the plx::mervik one
  // used above.
  EXPECT_EQ(&StatsIniCache::Instance(), &StatsIniCache::Instance());
}

TEST_F(IniCaches, WithoutAStateNothingIsCachedAndThePathIsTriedAgain) {
  plx::mervik::StatsIniCache cache;
  // The file is there from the start, so the L"none" below comes from the missing state, not from
  // a missing file.
  write_host(setup_host() / "Stats.ini", "[Stats]\nn=1\n");
  EXPECT_EQ(value(cache), L"none");
  // Both pointers live until the comparison ends, so two documents cannot share an address.
  EXPECT_NE(cache.GetIniFile(), cache.GetIniFile());  // a fresh document each time
  install();
  EXPECT_EQ(value(cache), L"1");
}

}  // namespace
