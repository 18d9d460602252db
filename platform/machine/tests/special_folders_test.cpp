// The shell's special folders by CSIDL for the profile's user: the 25 folders the destination folder check
// tests, each as SHGetSpecialFolderPathW and (for the known folders added with them) SHGetKnownFolderPath
// answer it, whether or not it exists, created only when asked.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <json/json.h>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/environment/known_folders.h"
#include "tests/support/machine_fixture.h"

namespace {

class SpecialFolders : public plx::testing::machine_test {
 protected:
  // The user name is what appears in the per-user paths below, such as C:\Users\Ada\Music.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.user_name = L"Ada";
    p.document["run_as"] = "user";
    return p;
  }
};

// Turns a failure into the text "not found", so that callers can compare a single string. The
// buffer starts with a question mark so that the check for an emptied path cannot pass by
// accident.
std::wstring special(int csidl, BOOL create = FALSE) {
  wchar_t path[MAX_PATH] = {L'?'};
  const BOOL found = SHGetSpecialFolderPathW(nullptr, path, csidl, create);
  if (!found) {
    EXPECT_EQ(path[0], L'\0') << "a failure leaves the path empty";
  }
  return found ? std::wstring(path) : L"not found";
}

// KF_FLAG_DONT_VERIFY makes the call answer for folders that do not exist yet. A failure becomes
// text with its HRESULT, which then shows up in the failed comparison. CoTaskMemFree accepts null,
// so it runs on either outcome.
std::wstring known(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::wstring text = SUCCEEDED(hr) && path ? path : L"failed " + std::to_wstring(hr);
  CoTaskMemFree(path);
  return text;
}

// True for a file as well as for a directory.
bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct SpecialCase {
  int csidl;
  const wchar_t* path;
  const KNOWNFOLDERID* id;  // the known folder added for it, else null
};

const std::wstring kRoaming = L"C:\\Users\\Ada\\AppData\\Roaming";
// Built from the constant above it, so the order of these definitions matters: within a file they
// are initialised from top to bottom.
const std::wstring kStartMenu = kRoaming + L"\\Microsoft\\Windows\\Start Menu";
const std::wstring kCommonStartMenu = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";

TEST_F(SpecialFolders, TheCheckedFoldersAreThoseOfTheProfilesUser) {
  // These locals own the text that the table points to through c_str(), so they must stay named
  // variables that live as long as the cases; a temporary string would leave a dangling pointer.
  const std::wstring programs = kStartMenu + L"\\Programs";
  const std::wstring common_programs = kCommonStartMenu + L"\\Programs";
  const std::wstring startup = programs + L"\\Startup";
  const std::wstring common_startup = common_programs + L"\\Startup";
  const std::wstring recent = kRoaming + L"\\Microsoft\\Windows\\Recent";
  // CSIDL_COMMON_FAVORITES is the odd one: it answers the user's own Favorites, the same path as
  // CSIDL_FAVORITES, and not a folder under Public or ProgramData.
  const std::vector<SpecialCase> cases = {
      {CSIDL_APPDATA, kRoaming.c_str(), nullptr},
      {CSIDL_COMMON_APPDATA, L"C:\\ProgramData", nullptr},
      {CSIDL_COMMON_DESKTOPDIRECTORY, L"C:\\Users\\Public\\Desktop", nullptr},
      {CSIDL_COMMON_DOCUMENTS, L"C:\\Users\\Public\\Documents", nullptr},
      {CSIDL_COMMON_FAVORITES, L"C:\\Users\\Ada\\Favorites", &FOLDERID_Favorites},
      {CSIDL_COMMON_MUSIC, L"C:\\Users\\Public\\Music", &FOLDERID_PublicMusic},
      {CSIDL_COMMON_PICTURES, L"C:\\Users\\Public\\Pictures", &FOLDERID_PublicPictures},
      {CSIDL_COMMON_PROGRAMS, common_programs.c_str(), nullptr},
      {CSIDL_COMMON_STARTMENU, kCommonStartMenu.c_str(), nullptr},
      {CSIDL_COMMON_STARTUP, common_startup.c_str(), nullptr},
      {CSIDL_COMMON_TEMPLATES, L"C:\\ProgramData\\Microsoft\\Windows\\Templates", &FOLDERID_CommonTemplates},
      {CSIDL_COMMON_VIDEO, L"C:\\Users\\Public\\Videos", &FOLDERID_PublicVideos},
      {CSIDL_DESKTOPDIRECTORY, L"C:\\Users\\Ada\\Desktop", nullptr},
      {CSIDL_FAVORITES, L"C:\\Users\\Ada\\Favorites", &FOLDERID_Favorites},
      {CSIDL_LOCAL_APPDATA, L"C:\\Users\\Ada\\AppData\\Local", nullptr},
      {CSIDL_PERSONAL, L"C:\\Users\\Ada\\Documents", nullptr},
      {CSIDL_MYMUSIC, L"C:\\Users\\Ada\\Music", &FOLDERID_Music},
      {CSIDL_MYPICTURES, L"C:\\Users\\Ada\\Pictures", &FOLDERID_Pictures},
      {CSIDL_MYVIDEO, L"C:\\Users\\Ada\\Videos", &FOLDERID_Videos},
      {CSIDL_PROFILE, L"C:\\Users\\Ada", nullptr},
      {CSIDL_PROGRAMS, programs.c_str(), nullptr},
      {CSIDL_RECENT, recent.c_str(), &FOLDERID_Recent},
      {CSIDL_STARTMENU, kStartMenu.c_str(), nullptr},
      {CSIDL_STARTUP, startup.c_str(), nullptr},
      {CSIDL_WINDOWS, L"C:\\Windows", nullptr},
  };
  // Guards against a row being lost in an edit, which the loop itself would not notice.
  ASSERT_EQ(cases.size(), 25u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csidl);
    EXPECT_EQ(special(c.csidl), c.path);
    if (c.id) {
      EXPECT_EQ(known(*c.id), c.path);
    }
  }
  // Templates is not among the 25, but both calls must still agree on its path.
  EXPECT_EQ(known(FOLDERID_Templates), kRoaming + L"\\Microsoft\\Windows\\Templates");
  EXPECT_EQ(special(CSIDL_TEMPLATES), kRoaming + L"\\Microsoft\\Windows\\Templates");
}

TEST_F(SpecialFolders, AMissingFolderIsAnsweredAndMadeOnlyWhenAsked) {
  const std::wstring music = L"C:\\Users\\Ada\\Music";
  // The rest of the test means something only if the folder is missing at the start.
  ASSERT_FALSE(exists(music)) << "the fresh machine has no music folder";
  EXPECT_EQ(special(CSIDL_MYMUSIC), music);
  EXPECT_FALSE(exists(music)) << "no creation without the flag";
  PWSTR path = nullptr;
  // Fails because the query above created nothing. The same call with KF_FLAG_DONT_VERIFY, as
  // known() makes it, would answer the path.
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Music, KF_FLAG_DEFAULT, nullptr, &path),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
      << "the known-folder call verifies by default";
  CoTaskMemFree(path);

  EXPECT_EQ(special(CSIDL_MYMUSIC, TRUE), music);
  EXPECT_TRUE(exists(music));
  // The create flag may also be joined to the folder number; it must not disturb the lookup. The
  // folder exists by now, so this checks the answer and not the creation.
  EXPECT_EQ(special(CSIDL_MYMUSIC | CSIDL_FLAG_CREATE), music);
}

TEST_F(SpecialFolders, AnUnknownNumberIsNotFound) {
  EXPECT_EQ(special(0x7777), L"not found");
  // The folder number is a valid one here, so the refusal is due to the null buffer.
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_WINDOWS, FALSE));
}

}  // namespace
