// The engine's choice between the business mirror and the update servers, its upkeep of "servers.def" and the
// relative paths of its downloads, against strict local servers.
#include "packages/engine/tests/engine_fixture.h"

#include "packages/formats/packed_file.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

class ServerChoice : public EngineTest {
 protected:
  // A signed file at `path` of `on`, answered `times` times (-1: any number).
  void Offer(update_server& on, const std::string& path, int status, int times = 1) {
    if (status == 200) {
      on.expect(get(path, times), body(file_));
    } else {
      on.expect(get(path, times), Status(status));
    }
  }
  std::uint32_t Fetch(const std::wstring& type = L"program") {
    return engine->RunServerAttempts(
        type, [&](std::uint32_t status) { choice_failures_.push_back(status); },
        [&](bool fromMirror) {
          attempts_.push_back(fromMirror);
          return engine->DownloadFile(L"file.vpx", false, fromMirror, false, false, {});
        });
  }
  std::size_t RequestsTo(const update_server& on) const { return on.requests().size(); }

  const bytes file_ = signed_form("package bytes");
  std::vector<std::uint32_t> choice_failures_;
  std::vector<bool> attempts_;
};

struct AttemptCase {
  const char* what;
  int edition;
  bool mirror_enabled, allow_fallback;
  int mirror_status;  // 0: the mirror is not asked
  bool servers_asked;
  std::uint32_t result;
  std::vector<bool> attempts;
};

void PrintTo(const AttemptCase& c, std::ostream* out) { *out << c.what; }

class ServerAttempts : public ServerChoice, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(ServerAttempts, TheMirrorComesFirstForBusinessEditionsAndFallbackFollowsItsFlags) {
  const AttemptCase& c = GetParam();
  state->edition = c.edition;
  WriteServerFiles(kSetup, MirroredSpec(c.mirror_enabled, c.allow_fallback));
  if (c.mirror_status) Offer(mirror(), "/mirror/file.vpx", c.mirror_status, c.mirror_status == 200 ? 1 : -1);
  if (c.servers_asked) Offer(server(), "/repo/file.vpx", 200);
  EXPECT_EQ(engine->LoadMirrorsDef(), engine->IsBusinessEdition() ? 0u : 50u);
  EXPECT_EQ(Fetch(), c.result) << Lines();
  EXPECT_EQ(attempts_, c.attempts);
  if (c.result == 50) {
    EXPECT_EQ(choice_failures_, std::vector<std::uint32_t>{50});
  }
  EXPECT_EQ(RequestsTo(server()) > 0, c.servers_asked);
  if (c.mirror_status) {
    EXPECT_GE(RequestsTo(mirror()), 1u);
  }
  EXPECT_EQ(Exists(L"C:\\Setup\\file.vpx"), c.result == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Editions, ServerAttempts,
    ::testing::Values(AttemptCase{"MirrorServes", 14, true, true, 200, false, 0, {true}},
                      AttemptCase{"MirrorFailsFallback", 14, true, true, 404, true, 0, {true, false}},
                      AttemptCase{"MirrorFailsNoFallback", 14, true, false, 404, false, 50, {true}},
                      AttemptCase{"MirrorDisabled", 18, false, false, 0, true, 0, {false}},
                      AttemptCase{"NoBusinessEdition", 1, true, true, 0, true, 0, {false}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ServerChoice, PartTypesMapToUrlClasses) {
  WriteServerFiles(kSetup, "[servers]\ncount=1\n[server0]\nprogram " + server().url("/p") + "\nvps " +
                               server().url("/v") + "\n");
  struct Case {
    const wchar_t* type;
    bool delayed;
    std::uint32_t result;
    const wchar_t* current;
  };
  const Case cases[] = {
      {L"setup", false, 0, L"program"},  {L"program", false, 0, L"program"}, {L"vps", false, 0, L"vps"},
      {L"Program", false, 0, L"program"},  // in any case
      {L"vusk2", true, 0, L"vps"},  // no "vpslite" class: the definitions class serves
      {L"Vusk2", false, 0, L"vps"},      // as the run flow names the part
      {L"iex", false, 13, L"vps"},       // no URL class: the current one stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.type));
    engine->delayedInstallation = c.delayed;
    EXPECT_EQ(engine->ChooseServer(c.type), c.result);
    EXPECT_EQ(wrapper->servers.currentClass, c.current);
  }
  EXPECT_EQ(Logged(L"ChooseServer: part 'iex' does not have download url type.", log::level::error), 1);

  // With "vpslite" and a delayed installation, the definitions go there.
  WriteServerFiles(kSetup, ServersSpec() + "vpslite " + server().url("/lite") + "\n");
  wrapper->servers.Clear();
  engine->delayedInstallation = true;
  ASSERT_EQ(engine->ChooseServer(L"vps"), 0u);
  EXPECT_EQ(wrapper->servers.currentClass, L"vpslite");
  // A mirror that is not enabled is never chosen.
  state->edition = 14;
  WriteServerFiles(kSetup, MirroredSpec(false, true));
  EXPECT_EQ(engine->ChooseMirrorServer(L"program"), 50u);
}

TEST_F(ServerChoice, TheMirrorDefinitionIsOnlyForBusinessEditions) {
  WriteServerFiles(kSetup, MirroredSpec(true, true));
  struct Case {
    int edition;
    bool file;
    std::uint32_t result;
  };
  for (const Case& c : {Case{1, true, 50}, Case{14, true, 0}, Case{17, false, 1168}}) {
    SCOPED_TRACE(c.edition);
    state->edition = c.edition;
    if (!c.file) DeleteFileW(L"C:\\Setup\\smbupd.def");
    wrapper->mirrors.Clear();
    EXPECT_EQ(engine->LoadMirrorsDef(), c.result);
  }
  // Enabled without URLs: no usable mirror.
  Put(L"C:\\Setup\\smbupd.def", Bytes("[mirror]\r\nenable=1\r\n"));
  EXPECT_EQ(engine->LoadMirrorsDef(), 13u);
}

class ServersDefinition : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    callbacks.fallback_program = platform::from_utf8(server().url("/fallback/pgm"));
    callbacks.fallback_definitions = platform::from_utf8(server().url("/fallback/vps"));
  }
  std::vector<repo::definition_file> Files(const std::string& spec) { return repo::build_server_definitions(spec); }
  // A published copy (packed, signed) of a definition that is itself not signed.
  static bytes PackedUnsigned(const std::string& text) {
    bytes packed;
    EXPECT_EQ(PackBuffer(2, Bytes(text), packed), 0);
    sign::sign_request request;
    request.kinds = {5};
    sign::sign_bytes(packed, request);
    return packed;
  }
  static const repo::definition_file& File(const std::vector<repo::definition_file>& all, const std::wstring& name) {
    for (const auto& f : all) {
      if (f.name == name) return f;
    }
    throw std::runtime_error("no definition file");
  }
};

struct RestoreCase {
  const char* what;
  bool lkg, vpx, fetched;
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.what; }

class ServersRestore : public ServersDefinition, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(ServersRestore, AMissingDefinitionIsRestoredFromItsCopiesOrFetchedThroughTheFallbackUrls) {
  const RestoreCase& c = GetParam();
  const auto all = Files(ServersSpec());
  if (c.lkg) Put(L"C:\\Setup\\servers.def.lkg", File(all, L"servers.def").bytes);
  if (c.vpx) Put(L"C:\\Setup\\servers.def.vpx", File(all, L"servers.def.vpx").bytes);
  if (c.fetched) server().expect(get("/fallback/pgm/servers.def.vpx"), body(File(all, L"servers.def.vpx").bytes));
  EXPECT_EQ(engine->LoadServersDef(false, false), 0u) << Lines();
  EXPECT_EQ(Content(L"C:\\Setup\\servers.def"), File(all, L"servers.def").bytes);
  EXPECT_EQ(callbacks.fallback_asked, c.fetched ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Copies, ServersRestore,
                         ::testing::Values(RestoreCase{"LastKnownGood", true, false, false},
                                           RestoreCase{"Packed", false, true, false},
                                           RestoreCase{"Fetched", false, false, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ServersDefinition, AFetchedCopyMustBeSignedAndTheRoundsAreBounded) {
  bytes damaged = File(Files(ServersSpec()), L"servers.def.vpx").bytes;
  damaged[damaged.size() / 2] ^= 0x01;
  server().expect(get("/fallback/pgm/servers.def.vpx", -1), body(damaged));
  EXPECT_EQ(engine->LoadServersDef(false, false), 0xA001u) << Lines();
  EXPECT_FALSE(Exists(L"C:\\Setup\\servers.def"));
}

TEST_F(ServersDefinition, ACopyThatNeverLoadsEndsAfterTenRounds) {
  // A signed copy whose definition is not signed: each of the ten rounds fetches it once.
  const std::string text = "[servers]\r\ncount=1\r\n[server0]\r\nurlpgm=" + server().url("/repo") + "\r\n";
  server().expect(get("/fallback/pgm/servers.def.vpx", 10), body(PackedUnsigned(text)));
  EXPECT_EQ(engine->LoadServersDef(false, false), 1u) << Lines();
}

TEST_F(ServersDefinition, ARefreshReplacesTheDefinitionFromTheServersThroughTheVersionSwitch) {
  WriteServerFiles(kSetup, ServersSpec("/old"));
  const auto fresh = Files(ServersSpec("/new"));
  state->version_switch = L"beta";
  server().expect(get("/old/~o_o~/beta/servers.def.vpx"), body(File(fresh, L"servers.def.vpx").bytes));
  EXPECT_EQ(engine->LoadServersDef(true, false), 0u) << Lines();
  EXPECT_EQ(Content(L"C:\\Setup\\servers.def"), File(fresh, L"servers.def").bytes);
  EXPECT_EQ(wrapper->servers.urls.at(L"program").begin()->url, platform::from_utf8(server().url("/new")));
  EXPECT_EQ(callbacks.fallback_asked, 0);

  // A refresh whose copy does not unpack to a signed definition keeps the loaded one in place.
  server().expect(get("/new/~o_o~/beta/servers.def.vpx"), body(PackedUnsigned("[servers]\r\ncount=0\r\n")));
  EXPECT_EQ(engine->LoadServersDef(true, false), 0xA001u) << Lines();
  EXPECT_EQ(Content(L"C:\\Setup\\servers.def"), File(fresh, L"servers.def").bytes);
}

// The published copy is used as its check read it: one swapped right after the check leaves the last known
// good copy and the definition with the content checked, whether fetched by a refresh or lying in the folder.
TEST_F(ServersDefinition, TheDefinitionTakenFromThePublishedCopyIsTheOneItsCheckRead) {
  const auto fresh = Files(ServersSpec("/new"));
  const bytes other = File(Files(ServersSpec("/other")), L"servers.def.vpx").bytes;
  const struct {
    const char* name;
    bool refresh;
  } cases[] = {{"a refresh's fetched copy", true}, {"the copy in the folder", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refresh) {
      WriteServerFiles(kSetup, ServersSpec("/old"));
      server().expect(get("/old/servers.def.vpx"), body(File(fresh, L"servers.def.vpx").bytes));
    } else {
      DeleteFileW(L"C:\\Setup\\servers.def");
      DeleteFileW(L"C:\\Setup\\servers.def.lkg");
      Put(L"C:\\Setup\\servers.def.vpx", File(fresh, L"servers.def.vpx").bytes);
    }
    wrapper->servers.Clear();
    SwapAfterCheck swap(L"C:\\Setup\\servers.def.vpx", [&] {
      Put(L"C:\\Setup\\servers.def.vpx", other);
      return true;
    });
    EXPECT_EQ(engine->LoadServersDef(c.refresh, false), 0u) << Lines();
    EXPECT_TRUE(swap.swapped());
    EXPECT_EQ(Content(L"C:\\Setup\\servers.def"), File(fresh, L"servers.def").bytes);
    EXPECT_EQ(Content(L"C:\\Setup\\servers.def.lkg"), File(fresh, L"servers.def").bytes);
    EXPECT_EQ(wrapper->servers.urls.at(L"program").begin()->url, platform::from_utf8(server().url("/new")));
  }
}

TEST_F(ServersDefinition, ABusinessRefreshAsksTheMirrorFirstAndKeepsToItWithoutFallback) {
  state->edition = 14;
  struct Case {
    bool allow_fallback;
    int mirror_status;
    bool servers_asked;
    std::uint32_t result;
  };
  const auto fresh = Files(ServersSpec());
  for (const Case& c : {Case{true, 200, false, 0}, Case{false, 404, false, 0xA404}, Case{true, 404, true, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.allow_fallback << " " << c.mirror_status);
    WriteServerFiles(kSetup, MirroredSpec(true, c.allow_fallback));
    wrapper->mirrors.Clear();
    ASSERT_EQ(engine->LoadMirrorsDef(), 0u);
    const std::size_t mirror_before = mirror().requests().size();
    const std::size_t servers_before = server().requests().size();
    if (c.mirror_status == 200) {
      mirror().expect(get("/mirror/servers.def.vpx"), body(File(fresh, L"servers.def.vpx").bytes));
    } else {
      mirror().expect(get("/mirror/servers.def.vpx", -1), Status(c.mirror_status));
    }
    if (c.servers_asked) server().expect(get("/repo/servers.def.vpx"), body(File(fresh, L"servers.def.vpx").bytes));
    EXPECT_EQ(engine->LoadServersDef(true, true), c.result) << Lines();
    EXPECT_GT(mirror().requests().size(), mirror_before);
    EXPECT_EQ(server().requests().size() > servers_before, c.servers_asked);
  }
}

TEST_F(ServersDefinition, RelativePathsCarryTheVersionSwitchOnlyWhenAsked) {
  struct Case {
    const wchar_t* version_switch;
    bool asked;
    const wchar_t* path;
  };
  const Case cases[] = {{L"beta", true, L"~o_o~/beta/part-prg-1a2b.vpx"},
                        {L"beta", false, L"part-prg-1a2b.vpx"},
                        {L"", true, L"part-prg-1a2b.vpx"}};
  for (const Case& c : cases) {
    state->version_switch = c.version_switch;
    EXPECT_EQ(engine->RelativeUrlPath(L"part-prg-1a2b.vpx", c.asked), c.path);
  }
}

}  // namespace
}  // namespace plx::mervik::testing
