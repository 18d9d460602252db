/*
 * Answers where the shell's folders are on the emulated machine, for callers that name them by
 * GUID or by CSIDL number. Both kinds of name are first turned into one `folder` value, from which
 * path_of builds the path, using the machine's profile and, for per-user folders, the identity of
 * a token. An empty path means that the folder does not exist for this process or identity. The
 * exported functions then create or check the folder as their flags ask, and differ in how they
 * hand back the path and report a missing folder.
 */
#include "platform/machine/environment/known_folders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/detail/file_resolve.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/machine/machine.h"
#include "platform/objects/handles.h"
#include "platform/processes/threads/threads.h"
#include "platform/registry/registry.h"
#include "platform/security/detail/accounts.h"
#include "platform/security/detail/security_token.h"
#include "platform/security/security.h"

// The ids programs pass to SHGetKnownFolderPath. They are compared byte for byte, so one changed
// digit makes the folder unknown to its callers. A new id also needs its row in k_ids.
const KNOWNFOLDERID FOLDERID_ProgramFiles = {0x905e63b6, 0xc1bf, 0x494e, {0xb2, 0x9c, 0x65, 0xb7, 0x32, 0xd3, 0xd2, 0x1a}};
const KNOWNFOLDERID FOLDERID_ProgramFilesX86 = {0x7c5a40ef, 0xa0fb, 0x4bfc, {0x87, 0x4a, 0xc0, 0xf2, 0xe0, 0xb9, 0xfa, 0x8e}};
const KNOWNFOLDERID FOLDERID_ProgramFilesX64 = {0x6d809377, 0x6af0, 0x444b, {0x89, 0x57, 0xa3, 0x77, 0x3f, 0x02, 0x20, 0x0e}};
const KNOWNFOLDERID FOLDERID_ProgramFilesCommon = {0xf7f1ed05, 0x9f6d, 0x47a2, {0xaa, 0xae, 0x29, 0xd3, 0x17, 0xc6, 0xf0, 0x66}};
const KNOWNFOLDERID FOLDERID_ProgramFilesCommonX86 = {0xde974d24, 0xd9c6, 0x4d3e, {0xbf, 0x91, 0xf4, 0x45, 0x51, 0x20, 0xb9, 0x17}};
const KNOWNFOLDERID FOLDERID_ProgramData = {0x62ab5d82, 0xfdc1, 0x4dc3, {0xa9, 0xdd, 0x07, 0x0d, 0x1d, 0x49, 0x5d, 0x97}};
const KNOWNFOLDERID FOLDERID_Windows = {0xf38bf404, 0x1d43, 0x42f2, {0x93, 0x05, 0x67, 0xde, 0x0b, 0x28, 0xfc, 0x23}};
const KNOWNFOLDERID FOLDERID_System = {0x1ac14e77, 0x02e7, 0x4e5d, {0xb7, 0x44, 0x2e, 0xb1, 0xae, 0x51, 0x98, 0xb7}};
const KNOWNFOLDERID FOLDERID_SystemX86 = {0xd65231b0, 0xb2f1, 0x4857, {0xa4, 0xce, 0xa8, 0xe7, 0xc6, 0xea, 0x7d, 0x27}};
const KNOWNFOLDERID FOLDERID_Fonts = {0xfd228cb7, 0xae11, 0x4ae3, {0x86, 0x4c, 0x16, 0xf3, 0x91, 0x0a, 0xb8, 0xfe}};
const KNOWNFOLDERID FOLDERID_Profile = {0x5e6c858f, 0x0e22, 0x4760, {0x9a, 0xfe, 0xea, 0x33, 0x17, 0xb6, 0x71, 0x73}};
const KNOWNFOLDERID FOLDERID_LocalAppData = {0xf1b32785, 0x6fba, 0x4fcf, {0x9d, 0x55, 0x7b, 0x8e, 0x7f, 0x15, 0x70, 0x91}};
const KNOWNFOLDERID FOLDERID_LocalAppDataLow = {0xa520a1a4, 0x1780, 0x4ff6, {0xbd, 0x18, 0x16, 0x73, 0x43, 0xc5, 0xaf, 0x16}};
const KNOWNFOLDERID FOLDERID_RoamingAppData = {0x3eb685db, 0x65f9, 0x4cf6, {0xa0, 0x3a, 0xe3, 0xef, 0x65, 0x72, 0x9f, 0x3d}};
const KNOWNFOLDERID FOLDERID_Desktop = {0xb4bfcc3a, 0xdb2c, 0x424c, {0xb0, 0x29, 0x7f, 0xe9, 0x9a, 0x87, 0xc6, 0x41}};
const KNOWNFOLDERID FOLDERID_PublicDesktop = {0xc4aa340d, 0xf20f, 0x4863, {0xaf, 0xef, 0xf8, 0x7e, 0xf2, 0xe6, 0xba, 0x25}};
const KNOWNFOLDERID FOLDERID_Documents = {0xfdd39ad0, 0x238f, 0x46af, {0xad, 0xb4, 0x6c, 0x85, 0x48, 0x03, 0x69, 0xc7}};
const KNOWNFOLDERID FOLDERID_PublicDocuments = {0xed4824af, 0xdce4, 0x45a8, {0x81, 0xe2, 0xfc, 0x79, 0x65, 0x08, 0x36, 0x34}};
const KNOWNFOLDERID FOLDERID_Downloads = {0x374de290, 0x123f, 0x4565, {0x91, 0x64, 0x39, 0xc4, 0x92, 0x5e, 0x46, 0x7b}};
const KNOWNFOLDERID FOLDERID_Public = {0xdfdf76a2, 0xc82a, 0x4d63, {0x90, 0x6a, 0x56, 0x44, 0xac, 0x45, 0x73, 0x85}};
const KNOWNFOLDERID FOLDERID_UserProfiles = {0x0762d272, 0xc50a, 0x4bb0, {0xa3, 0x82, 0x69, 0x7d, 0xcd, 0x72, 0x9b, 0x80}};
const KNOWNFOLDERID FOLDERID_StartMenu = {0x625b53c3, 0xab48, 0x4ec1, {0xba, 0x1f, 0xa1, 0xef, 0x41, 0x46, 0xfc, 0x19}};
const KNOWNFOLDERID FOLDERID_CommonStartMenu = {0xa4115719, 0xd62e, 0x491d, {0xaa, 0x7c, 0xe7, 0x4b, 0x8b, 0xe3, 0xb0, 0x67}};
const KNOWNFOLDERID FOLDERID_Programs = {0xa77f5d77, 0x2e2b, 0x44c3, {0xa6, 0xa2, 0xab, 0xa6, 0x01, 0x05, 0x4a, 0x51}};
const KNOWNFOLDERID FOLDERID_CommonPrograms = {0x0139d44e, 0x6afe, 0x49f2, {0x86, 0x90, 0x3d, 0xaf, 0xca, 0xe6, 0xff, 0xb8}};
const KNOWNFOLDERID FOLDERID_Startup = {0xb97d20bb, 0xf46a, 0x4c97, {0xba, 0x10, 0x5e, 0x36, 0x08, 0x43, 0x08, 0x54}};
const KNOWNFOLDERID FOLDERID_CommonStartup = {0x82a5ea35, 0xd9cd, 0x47c5, {0x96, 0x29, 0xe1, 0x5d, 0x2f, 0x71, 0x4e, 0x6e}};
const KNOWNFOLDERID FOLDERID_Favorites = {0x1777f761, 0x68ad, 0x4d8a, {0x87, 0xbd, 0x30, 0xb7, 0x59, 0xfa, 0x33, 0xdd}};
const KNOWNFOLDERID FOLDERID_Music = {0x4bd8d571, 0x6d19, 0x48d3, {0xbe, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0e, 0x43}};
const KNOWNFOLDERID FOLDERID_Pictures = {0x33e28130, 0x4e1e, 0x4676, {0x83, 0x5a, 0x98, 0x39, 0x5c, 0x3b, 0xc3, 0xbb}};
const KNOWNFOLDERID FOLDERID_Videos = {0x18989b1d, 0x99b5, 0x455b, {0x84, 0x1c, 0xab, 0x7c, 0x74, 0xe4, 0xdd, 0xfc}};
const KNOWNFOLDERID FOLDERID_Templates = {0xa63293e8, 0x664e, 0x48db, {0xa0, 0x79, 0xdf, 0x75, 0x9e, 0x05, 0x09, 0xf7}};
const KNOWNFOLDERID FOLDERID_Recent = {0xae50c081, 0xebd2, 0x438a, {0x86, 0x55, 0x8a, 0x09, 0x2e, 0x34, 0x98, 0x7a}};
const KNOWNFOLDERID FOLDERID_PublicMusic = {0x3214fab5, 0x9757, 0x4298, {0xbb, 0x61, 0x92, 0xa9, 0xde, 0xaa, 0x44, 0xff}};
const KNOWNFOLDERID FOLDERID_PublicPictures = {0xb6ebfb86, 0x6907, 0x413c, {0x9a, 0xf7, 0x4f, 0xc2, 0xab, 0xf0, 0x7c, 0xc5}};
const KNOWNFOLDERID FOLDERID_PublicVideos = {0x2400183a, 0x6185, 0x49fb, {0xa2, 0xd8, 0x4a, 0x39, 0x2a, 0x60, 0x2b, 0xa3}};
const KNOWNFOLDERID FOLDERID_CommonTemplates = {0xb94237e7, 0x57ac, 0x4347, {0x91, 0x51, 0xb0, 0x8c, 0x6c, 0x32, 0xd1, 0xf7}};

namespace {

// Comparing raw bytes works because a GUID has no padding: 4 + 2 + 2 + 8 bytes make up its 16.
bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The common form of both naming schemes. A new value needs a row in k_ids or a case in from_csidl
// to be reachable, a case in path_of to have a path, and one in per_user when that path lies in a
// user's profile.
enum class folder {
  unknown, program_files, program_files_x86, program_files_x64, common_files, common_files_x86, program_data,
  windows, system, system_x86, fonts, profile, local_app_data, local_app_data_low, roaming_app_data, desktop,
  public_desktop, documents, public_documents, downloads, public_root, user_profiles, start_menu,
  common_start_menu, programs, common_programs, startup, common_startup, favorites, music, pictures, videos,
  templates, recent, public_music, public_pictures, public_videos, common_templates,
};

// Pairs the address of an id constant with its folder, so the GUID is written down in one place
// only.
struct id_entry {
  const KNOWNFOLDERID* id;
  folder f;
};

// Has one row for each folder except `unknown`. Some folders, such as downloads and
// local_app_data_low, can be reached through this table alone, as from_csidl has no number for
// them. The order of the rows does not matter.
const id_entry k_ids[] = {
    {&FOLDERID_ProgramFiles, folder::program_files}, {&FOLDERID_ProgramFilesX86, folder::program_files_x86},
    {&FOLDERID_ProgramFilesX64, folder::program_files_x64}, {&FOLDERID_ProgramFilesCommon, folder::common_files},
    {&FOLDERID_ProgramFilesCommonX86, folder::common_files_x86}, {&FOLDERID_ProgramData, folder::program_data},
    {&FOLDERID_Windows, folder::windows}, {&FOLDERID_System, folder::system},
    {&FOLDERID_SystemX86, folder::system_x86}, {&FOLDERID_Fonts, folder::fonts},
    {&FOLDERID_Profile, folder::profile}, {&FOLDERID_LocalAppData, folder::local_app_data},
    {&FOLDERID_LocalAppDataLow, folder::local_app_data_low}, {&FOLDERID_RoamingAppData, folder::roaming_app_data},
    {&FOLDERID_Desktop, folder::desktop}, {&FOLDERID_PublicDesktop, folder::public_desktop},
    {&FOLDERID_Documents, folder::documents}, {&FOLDERID_PublicDocuments, folder::public_documents},
    {&FOLDERID_Downloads, folder::downloads}, {&FOLDERID_Public, folder::public_root},
    {&FOLDERID_UserProfiles, folder::user_profiles}, {&FOLDERID_StartMenu, folder::start_menu},
    {&FOLDERID_CommonStartMenu, folder::common_start_menu}, {&FOLDERID_Programs, folder::programs},
    {&FOLDERID_CommonPrograms, folder::common_programs}, {&FOLDERID_Startup, folder::startup},
    {&FOLDERID_CommonStartup, folder::common_startup}, {&FOLDERID_Favorites, folder::favorites},
    {&FOLDERID_Music, folder::music}, {&FOLDERID_Pictures, folder::pictures}, {&FOLDERID_Videos, folder::videos},
    {&FOLDERID_Templates, folder::templates}, {&FOLDERID_Recent, folder::recent},
    {&FOLDERID_PublicMusic, folder::public_music}, {&FOLDERID_PublicPictures, folder::public_pictures},
    {&FOLDERID_PublicVideos, folder::public_videos}, {&FOLDERID_CommonTemplates, folder::common_templates},
};

folder from_csidl(int csidl) {
  // Only the create flag is taken off before the comparison: CSIDL_APPDATA with it is 0x801A and
  // is matched as 0x1A. Any other added bit ends in the default case, as an unknown folder.
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP:
    // The desktop as the root of the shell's namespace and the desktop as a directory share one
    // path here.
    case CSIDL_DESKTOPDIRECTORY: return folder::desktop;
    case CSIDL_PROGRAMS: return folder::programs;
    case CSIDL_PERSONAL: return folder::documents;
    case CSIDL_STARTUP: return folder::startup;
    case CSIDL_STARTMENU: return folder::start_menu;
    case CSIDL_FONTS: return folder::fonts;
    case CSIDL_COMMON_STARTMENU: return folder::common_start_menu;
    case CSIDL_COMMON_PROGRAMS: return folder::common_programs;
    case CSIDL_COMMON_STARTUP: return folder::common_startup;
    case CSIDL_COMMON_DESKTOPDIRECTORY: return folder::public_desktop;
    case CSIDL_APPDATA: return folder::roaming_app_data;
    case CSIDL_LOCAL_APPDATA: return folder::local_app_data;
    case CSIDL_COMMON_APPDATA: return folder::program_data;
    case CSIDL_WINDOWS: return folder::windows;
    case CSIDL_SYSTEM: return folder::system;
    case CSIDL_PROGRAM_FILES: return folder::program_files;
    case CSIDL_PROFILE: return folder::profile;
    case CSIDL_SYSTEMX86: return folder::system_x86;
    case CSIDL_PROGRAM_FILESX86: return folder::program_files_x86;
    case CSIDL_PROGRAM_FILES_COMMON: return folder::common_files;
    case CSIDL_PROGRAM_FILES_COMMONX86: return folder::common_files_x86;
    case CSIDL_COMMON_DOCUMENTS: return folder::public_documents;
    // Since Vista the common favourites are the user's own.
    case CSIDL_FAVORITES:
    case CSIDL_COMMON_FAVORITES: return folder::favorites;
    case CSIDL_RECENT: return folder::recent;
    case CSIDL_MYMUSIC: return folder::music;
    case CSIDL_MYVIDEO: return folder::videos;
    case CSIDL_MYPICTURES: return folder::pictures;
    case CSIDL_TEMPLATES: return folder::templates;
    case CSIDL_COMMON_TEMPLATES: return folder::common_templates;
    case CSIDL_COMMON_MUSIC: return folder::public_music;
    case CSIDL_COMMON_PICTURES: return folder::public_pictures;
    case CSIDL_COMMON_VIDEO: return folder::public_videos;
    default: return folder::unknown;
  }
}

// Must agree with path_of: a folder whose path starts with the user's profile has to be listed
// here. Otherwise path_of would leave the user empty and return a path without a drive, such as
// "\Desktop".
bool per_user(folder f) {
  switch (f) {
    case folder::profile:
    case folder::local_app_data:
    case folder::local_app_data_low:
    case folder::roaming_app_data:
    case folder::desktop:
    case folder::documents:
    case folder::downloads:
    case folder::start_menu:
    case folder::programs:
    case folder::startup:
    case folder::favorites:
    case folder::music:
    case folder::pictures:
    case folder::videos:
    case folder::templates:
    case folder::recent:
      return true;
    default:
      return false;
  }
}

// The user of the identity asked: the given token's, else the calling thread's impersonation token's, else
// the process token's; empty when none can be read.
plx::platform::detail::sid_image identity_user(HANDLE token) {
  // Holds only a token opened here, so the close at the end never touches the caller's own.
  HANDLE own = nullptr;
  // A given token skips both calls, and the process token is opened only when the thread has none
  // to open. TRUE has the access to the thread's token checked against the process's identity, as
  // the impersonated user may lack the right to open it.
  if (!token && (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &own) ||
                 OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own))) {
    token = own;
  }
  plx::platform::detail::sid_image user;
  // The SID is stored in the same buffer behind the structure that points to it. A SID takes at
  // most 68 bytes, so 256 hold both; the alignment is what the cast to TOKEN_USER needs.
  alignas(TOKEN_USER) BYTE buffer[256];
  DWORD size = 0;
  if (token && GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
    // The image is made while the buffer still exists, since User.Sid points into it.
    user = plx::platform::detail::sid_image_of(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  }
  if (own) CloseHandle(own);
  return user;
}

// The profile folder of the user, where the machine's profile list puts it (its %systemroot% expanded),
// else where the account database does; empty for a user without a profile.
std::wstring profile_folder_of(const plx::platform::detail::sid_image& user) {
  // No identity could be read, so there is no profile either; path_of turns this into "no such
  // folder".
  if (user.empty()) return L"";
  const std::wstring sid = plx::platform::detail::sid_string(plx::platform::detail::as_sid(user));
  // The service accounts' profiles, which their own tokens may not read in the profile list.
  const std::wstring win = plx::platform::current_machine().windows_dir();
  // These three well-known SIDs are answered from the Windows folder before the registry is asked.
  // With C:\Windows, S-1-5-18 gives C:\Windows\system32\config\systemprofile.
  if (sid == L"S-1-5-18") return win + L"\\system32\\config\\systemprofile";
  if (sid == L"S-1-5-19") return win + L"\\ServiceProfiles\\LocalService";
  if (sid == L"S-1-5-20") return win + L"\\ServiceProfiles\\NetworkService";
  // The profile list has one subkey for each user, named by the SID in its text form.
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
  wchar_t text[MAX_PATH] = {};
  // The size is in bytes, not characters. A value that does not fit makes the call fail, and the
  // account database is asked instead.
  DWORD size = sizeof(text);
  // RRF_NOEXPAND returns the stored text as it is, so %systemroot% is replaced below by the
  // machine's Windows folder and not by whatever this process's environment holds.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ProfileImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                   nullptr, text, &size) == ERROR_SUCCESS) {
    std::wstring folder = text;
    const std::wstring root = L"%systemroot%";
    // The length is checked first, then the first 12 characters are compared without regard to
    // case. "%SystemRoot%\Profiles\x" becomes "C:\Windows\Profiles\x" when the Windows folder is
    // C:\Windows.
    if (folder.size() >= root.size() && plx::platform::iequals(folder.substr(0, root.size()), root)) {
      folder = plx::platform::current_machine().windows_dir() + folder.substr(root.size());
    }
    return folder;
  }
  // Reached when the profile list has no usable value for this user.
  if (const auto account = plx::platform::detail::find_account(user)) return account->profile_dir;
  return L"";
}

// The path of a folder for this process; empty when the folder does not exist for it (the 64-bit Program
// Files for a 32-bit program, a per-user folder of an identity without a profile). Per-user folders are
// those of the identity `token` names (see identity_user).
std::wstring path_of(folder f, HANDLE token) {
  const auto& m = plx::platform::current_machine();
  const auto& p = m.profile();
  const std::wstring win = m.windows_dir();
  // The identity is looked up for per-user folders only, so a shared folder such as C:\ProgramData
  // is found even when no token can be read.
  const std::wstring user = per_user(f) ? profile_folder_of(identity_user(token)) : L"";
  // Stops here, as the cases below would otherwise join their subfolder to an empty profile path.
  if (per_user(f) && user.empty()) return L"";
  const std::wstring pf64 = L"C:\\Program Files";
  // A 32-bit system has a single Program Files folder, so there both names lead to the same path.
  const std::wstring pf86 = p.is_64bit_os() ? L"C:\\Program Files (x86)" : pf64;
  // The folder follows the program's bitness: on a 64-bit system a 32-bit program gets "C:\Program
  // Files (x86)" and a 64-bit one "C:\Program Files".
  const std::wstring pf = p.is_wow64() ? pf86 : pf64;
  // Also built for shared folders, with an empty user; only the per-user cases below use it.
  const std::wstring start_menu = user + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
  const std::wstring common_start_menu = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
  switch (f) {
    case folder::program_files: return pf;
    case folder::program_files_x86: return pf86;
    // Empty for a 32-bit program and on a 32-bit system; SHGetKnownFolderPath reports that as
    // E_FAIL, not as an unknown id.
    case folder::program_files_x64: return p.is_wow64() || !p.is_64bit_os() ? L"" : pf64;
    case folder::common_files: return pf + L"\\Common Files";
    case folder::common_files_x86: return pf86 + L"\\Common Files";
    case folder::program_data: return L"C:\\ProgramData";
    case folder::windows: return win;
    // The same text for 32-bit and 64-bit programs. The folder of the 32-bit system files has its
    // own value, in the next case.
    case folder::system: return win + L"\\System32";
    case folder::system_x86: return p.is_64bit_os() ? win + L"\\SysWOW64" : win + L"\\System32";
    case folder::fonts: return win + L"\\Fonts";
    case folder::profile: return user;
    case folder::local_app_data: return user + L"\\AppData\\Local";
    case folder::local_app_data_low: return user + L"\\AppData\\LocalLow";
    case folder::roaming_app_data: return user + L"\\AppData\\Roaming";
    case folder::desktop: return user + L"\\Desktop";
    case folder::public_desktop: return L"C:\\Users\\Public\\Desktop";
    case folder::documents: return user + L"\\Documents";
    case folder::public_documents: return L"C:\\Users\\Public\\Documents";
    case folder::downloads: return user + L"\\Downloads";
    case folder::public_root: return L"C:\\Users\\Public";
    case folder::user_profiles: return L"C:\\Users";
    case folder::start_menu: return start_menu;
    case folder::common_start_menu: return common_start_menu;
    case folder::programs: return start_menu + L"\\Programs";
    case folder::common_programs: return common_start_menu + L"\\Programs";
    // Startup lies inside Programs, which lies inside the Start Menu, so all three move together
    // when the base path changes.
    case folder::startup: return start_menu + L"\\Programs\\Startup";
    case folder::common_startup: return common_start_menu + L"\\Programs\\Startup";
    case folder::favorites: return user + L"\\Favorites";
    case folder::music: return user + L"\\Music";
    case folder::pictures: return user + L"\\Pictures";
    case folder::videos: return user + L"\\Videos";
    case folder::templates: return user + L"\\AppData\\Roaming\\Microsoft\\Windows\\Templates";
    case folder::recent: return user + L"\\AppData\\Roaming\\Microsoft\\Windows\\Recent";
    case folder::public_music: return L"C:\\Users\\Public\\Music";
    case folder::public_pictures: return L"C:\\Users\\Public\\Pictures";
    case folder::public_videos: return L"C:\\Users\\Public\\Videos";
    case folder::common_templates: return L"C:\\ProgramData\\Microsoft\\Windows\\Templates";
    // There is no default case, so a compiler that checks switches over enums can point out a
    // folder without a path.
    case folder::unknown: break;
  }
  return L"";
}

// Creates the folder and its missing parents.
bool create_all(const std::wstring& path) {
  // Starts behind the drive's "C:\" and stops at each backslash and at the end. "C:\Users\Public"
  // is cut at 8 and 15, giving "C:\Users" and then the whole path, so a parent is there before its
  // child.
  for (std::size_t at = 3; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == L'\\') {
      const std::wstring part = path.substr(0, at);
      // Parts that are there already are left alone. On failure the parts made so far stay, and
      // the callers read the reason from the last error, so nothing may change it in between.
      if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(part.c_str(), nullptr)) {
        return false;
      }
    }
  }
  return true;
}

bool exists_as_folder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  // The first test is needed because INVALID_FILE_ATTRIBUTES has all its bits set, the directory
  // bit among them; a missing path would otherwise pass as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// A request for 0 bytes takes 1, so a null result means that memory ran out and not that nothing
// was asked for.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

// Must use the same allocator as CoTaskMemAlloc, as callers free the paths of SHGetKnownFolderPath
// with it. Null is accepted.
void WINAPI CoTaskMemFree(LPVOID memory) { std::free(memory); }

// The caller owns the returned string and frees it with CoTaskMemFree. The result is set to null
// before any other step, so it stays null on each later failure.
HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  folder f = folder::unknown;
  for (const auto& e : k_ids) {
    if (same(*e.id, id)) f = e.f;
  }
  if (f == folder::unknown) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const std::wstring p = path_of(f, token);
  // The id is known, but this process or identity has no such folder, for instance a per-user
  // folder of a user without a profile.
  if (p.empty()) return E_FAIL;
  if ((flags & KF_FLAG_CREATE) && !create_all(p)) return HRESULT_FROM_WIN32(GetLastError());
  // A missing folder is an error unless the caller waived the check. After KF_FLAG_CREATE the
  // check is left out, as create_all has just succeeded.
  if (!(flags & (KF_FLAG_DONT_VERIFY | KF_FLAG_CREATE)) && !exists_as_folder(p)) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // One character more than the path, for the terminator written below.
  auto* out = static_cast<PWSTR>(CoTaskMemAlloc((p.size() + 1) * sizeof(wchar_t)));
  if (!out) return static_cast<HRESULT>(0x8007000E);
  std::copy(p.begin(), p.end(), out);
  out[p.size()] = L'\0';
  *path = out;
  return S_OK;
}

// `path` must have room for MAX_PATH characters, as no size is passed. The wish to create the
// folder comes inside `csidl`, not in `flags`.
HRESULT WINAPI SHGetFolderPathW(HWND /*owner*/, int csidl, HANDLE token, DWORD flags, LPWSTR path) {
  // Lets through the two types, current and default. The value is not used after this, so both
  // give the same path.
  if (!path || flags > SHGFP_TYPE_DEFAULT) return E_INVALIDARG;
  // Set early, so the caller finds an empty string, not old contents, after any later failure.
  path[0] = L'\0';
  const folder f = from_csidl(csidl);
  if (f == folder::unknown) return E_INVALIDARG;
  const std::wstring p = path_of(f, token);
  if (p.empty()) return E_FAIL;
  if ((csidl & CSIDL_FLAG_CREATE) && !create_all(p)) return HRESULT_FROM_WIN32(GetLastError());
  // Leaves room for the terminator: with a MAX_PATH of 260, the longest path copied has 259
  // characters.
  if (p.size() >= MAX_PATH) return E_FAIL;
  std::copy(p.begin(), p.end(), path);
  path[p.size()] = L'\0';
  // A folder that does not exist (yet) is reported with S_FALSE, as the shell does.
  return exists_as_folder(p) ? S_OK : S_FALSE;
}

// A null token is passed on, so per-user folders are those of the thread's impersonation token,
// else of the process token.
BOOL WINAPI SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create) {
  if (!path) return FALSE;
  // Any nonzero `create` becomes the flag in the number. S_FALSE counts as success too, so TRUE
  // does not promise that the folder exists, only that its path was written.
  return SUCCEEDED(SHGetFolderPathW(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path));
}
