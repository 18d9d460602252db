#include "platform/machine/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/machine/detail/host_file_lock.h"
#include "platform/machine/detail/machine_attach.h"
#include "platform/base/wide.h"

namespace plx::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t k_unix_epoch_filetime = 116444736000000000ULL;

std::int64_t real_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::wstring wstr(const Json::Value& v, const char* key, const std::wstring& fallback) {
  return v.isMember(key) && v[key].isString() ? from_utf8(v[key].asString()) : fallback;
}
template <typename T>
T uint_of(const Json::Value& v, const char* key, T fallback) {
  return v.isMember(key) && v[key].isIntegral() ? static_cast<T>(v[key].asLargestUInt()) : fallback;
}
bool bool_of(const Json::Value& v, const char* key, bool fallback) {
  return v.isMember(key) && v[key].isBool() ? v[key].asBool() : fallback;
}

struct hooks {
  std::mutex lock;
  std::vector<std::function<void(const machine&)>> provisioners;
  std::vector<std::function<void()>> detach;
};
hooks& the_hooks() {
  static auto* h = new hooks;
  return *h;
}

struct state {
  std::mutex lock;
  std::shared_ptr<machine> current;
  // The current machine for readers that need no lock (the clocks ask for it on every call); machines are
  // retired, never destroyed, so a pointer read here stays valid.
  std::atomic<const machine*> published{nullptr};
};
state& the_state() {
  static auto* s = new state;
  return *s;
}

class root_lock : public detail::host_file_lock {
 public:
  explicit root_lock(const fs::path& root) : host_file_lock(root / ".machine.lock") {}
};

std::string new_boot_id() {
  std::random_device rd;
  std::ostringstream s;
  s << std::hex << rd() << rd();
  return s.str();
}

bool write_json_atomically(const fs::path& file, const Json::Value& doc) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "  ";
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << Json::writeString(b, doc) << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  return !ec;
}

bool read_json(const fs::path& file, Json::Value& doc) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  Json::CharReaderBuilder b;
  std::string errors;
  return Json::parseFromStream(b, in, &doc, &errors);
}

void write_boot(const fs::path& root, int safe_mode = -1) {
  Json::Value boot;
  if (safe_mode >= 0) boot["safe_mode"] = safe_mode;
  const std::int64_t now = real_now_ns();
  boot["boot_id"] = new_boot_id();
  boot["boot_real_ns"] = Json::Int64(now);
  boot["boot_filetime"] = Json::UInt64(k_unix_epoch_filetime + static_cast<std::uint64_t>(now / 100));
  write_json_atomically(root / "boot.json", boot);
}

std::vector<fs::path> known_folders(const machine_profile& p) {
  std::vector<fs::path> dirs = {
      "Windows",       "Windows/System32",         "Windows/System32/drivers", "Windows/System32/Tasks",
      "Windows/Temp",  "Windows/Fonts",            "Program Files",            "Program Files/Common Files",
      "ProgramData",   "Users/Public",             "Users/Public/Desktop",     "Users/Public/Documents",
  };
  if (p.is_64bit_os()) {
    dirs.insert(dirs.end(), {"Windows/SysWOW64", "Program Files (x86)", "Program Files (x86)/Common Files"});
  }
  const fs::path user = fs::path("Users") / to_utf8(p.user_name);
  for (const char* sub : {"", "Desktop", "Documents", "Downloads", "AppData", "AppData/Local", "AppData/Local/Temp",
                          "AppData/LocalLow", "AppData/Roaming"}) {
    dirs.push_back(*sub ? user / sub : user);
  }
  // The service accounts' profiles, as Windows keeps them.
  for (const char* profile : {"Windows/System32/config/systemprofile", "Windows/ServiceProfiles/LocalService",
                              "Windows/ServiceProfiles/NetworkService"}) {
    for (const char* sub : {"", "AppData", "AppData/Local", "AppData/Local/Temp", "AppData/LocalLow", "AppData/Roaming"}) {
      dirs.push_back(*sub ? fs::path(profile) / sub : fs::path(profile));
    }
  }
  return dirs;
}

std::shared_ptr<machine> load_machine(const fs::path& root) {
  Json::Value doc;
  read_json(root / "machine.json", doc);
  Json::Value boot;
  if (!read_json(root / "boot.json", boot)) {
    write_boot(root);
    read_json(root / "boot.json", boot);
  }
  return std::make_shared<machine>(root, machine_profile::from_json(doc), boot["boot_id"].asString(),
                                   boot["boot_filetime"].asUInt64(), boot["boot_real_ns"].asInt64(),
                                   boot.get("safe_mode", -1).asInt());
}

bool provision(const fs::path& root, const machine_profile& profile) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return false;
  root_lock guard(root);
  if (fs::exists(root / "machine.json")) return true;
  for (wchar_t letter : profile.drives) {
    const std::string name = std::string("drive_") + static_cast<char>(std::tolower(static_cast<int>(letter)));
    fs::create_directories(root / name, ec);
  }
  for (const auto& dir : known_folders(profile)) fs::create_directories(root / "drive_c" / dir, ec);
  // The service host of Windows's own services (the registry's BFE runs in it): a Windows program that the
  // machine never runs, so that those services only change state and count as running from every boot.
  std::ofstream(root / "drive_c/Windows/System32/svchost.exe", std::ios::binary) << "MZ";
  write_boot(root);
  // The profile goes first so that provisioners can read it; the "complete" marker is written last.
  if (!write_json_atomically(root / "machine.json", profile.to_json())) return false;
  Json::Value boot;
  read_json(root / "boot.json", boot);
  machine m(root, profile, boot["boot_id"].asString(), boot["boot_filetime"].asUInt64(),
            boot["boot_real_ns"].asInt64());
  std::vector<std::function<void(const machine&)>> provisioners;
  {
    std::lock_guard<std::mutex> g(the_hooks().lock);
    provisioners = the_hooks().provisioners;
  }
  for (auto& p : provisioners) p(m);
  std::ofstream(root / ".provisioned") << "1\n";
  return true;
}

void run_detach_hooks() {
  std::vector<std::function<void()>> hooks_copy;
  {
    std::lock_guard<std::mutex> g(the_hooks().lock);
    hooks_copy = the_hooks().detach;
  }
  for (auto& h : hooks_copy) h();
}

}  // namespace

machine_profile machine_profile::from_json(const Json::Value& doc) {
  machine_profile p;
  p.document = doc;
  const Json::Value& w = doc["windows"];
  p.major_version = uint_of<DWORD>(w, "major", p.major_version);
  p.minor_version = uint_of<DWORD>(w, "minor", p.minor_version);
  p.build_number = uint_of<DWORD>(w, "build", p.build_number);
  p.ubr = uint_of<DWORD>(w, "ubr", p.ubr);
  p.product_type = uint_of<WORD>(w, "product_type", p.product_type);
  p.suite_mask = uint_of<WORD>(w, "suite_mask", p.suite_mask);
  p.service_pack_major = uint_of<WORD>(w, "service_pack_major", p.service_pack_major);
  p.service_pack_minor = uint_of<WORD>(w, "service_pack_minor", p.service_pack_minor);
  p.csd_version = wstr(w, "csd_version", p.csd_version);
  p.product_name = wstr(w, "product_name", p.product_name);
  p.edition_id = wstr(w, "edition_id", p.edition_id);
  p.display_version = wstr(w, "display_version", p.display_version);
  p.installation_type = wstr(w, "installation_type", p.installation_type);
  p.architecture = wstr(doc, "architecture", p.architecture);
  p.process_architecture = wstr(doc, "process_architecture", p.architecture);
  p.computer_name = wstr(doc, "computer_name", p.computer_name);
  const Json::Value& u = doc["user"];
  p.user_name = wstr(u, "name", p.user_name);
  p.user_sid = wstr(u, "sid", p.user_sid);
  p.user_is_admin = bool_of(u, "is_admin", p.user_is_admin);
  p.elevated = bool_of(u, "elevated", p.elevated && p.user_is_admin);
  p.uac_enabled = bool_of(u, "uac_enabled", p.uac_enabled);
  p.session_id = uint_of<DWORD>(u, "session_id", p.session_id);
  const Json::Value& b = doc["boot"];
  p.safe_mode = static_cast<int>(uint_of<DWORD>(b, "safe_mode", static_cast<DWORD>(p.safe_mode)));
  p.secure_boot = bool_of(b, "secure_boot", p.secure_boot);
  p.firmware = wstr(b, "firmware", p.firmware);
  // "smbios": false stands for firmware without a table; its facts then keep their defaults.
  static const Json::Value no_smbios(Json::objectValue);
  const Json::Value& s = doc["smbios"].isObject() ? doc["smbios"] : no_smbios;
  p.smbios_manufacturer = wstr(s, "manufacturer", p.smbios_manufacturer);
  p.smbios_product = wstr(s, "product", p.smbios_product);
  p.smbios_serial = wstr(s, "serial", p.smbios_serial);
  p.smbios_uuid = wstr(s, "uuid", p.smbios_uuid);
  p.bios_vendor = wstr(s, "bios_vendor", p.bios_vendor);
  p.bios_version = wstr(s, "bios_version", p.bios_version);
  const Json::Value& l = doc["language"];
  p.language = wstr(l, "name", p.language);
  p.ui_language = uint_of<LANGID>(l, "ui_language", p.ui_language);
  p.locale = uint_of<LCID>(l, "locale", p.locale);
  p.ansi_code_page = uint_of<UINT>(doc, "ansi_code_page", p.ansi_code_page);
  p.oem_code_page = uint_of<UINT>(doc, "oem_code_page", p.oem_code_page);
  if (doc.isMember("time_scale") && doc["time_scale"].isNumeric() && doc["time_scale"].asDouble() > 0) {
    p.time_scale = doc["time_scale"].asDouble();
  }
  p.processors = uint_of<DWORD>(doc, "processors", 0);
  if (p.processors == 0) {
    const unsigned host = std::thread::hardware_concurrency();
    p.processors = host == 0 ? 1 : (host > 64 ? 64 : host);
  }
  p.threads_per_core = uint_of<DWORD>(doc, "threads_per_core", 1);
  if (p.threads_per_core == 0) p.threads_per_core = 1;
  if (doc.isMember("drives") && doc["drives"].isString() && !doc["drives"].asString().empty()) {
    p.drives.clear();
    for (char c : doc["drives"].asString()) p.drives.push_back(static_cast<wchar_t>(std::toupper(c)));
  }
  return p;
}

Json::Value machine_profile::to_json() const {
  Json::Value doc = document.isObject() ? document : Json::Value(Json::objectValue);
  Json::Value& w = doc["windows"];
  w["major"] = major_version;
  w["minor"] = minor_version;
  w["build"] = build_number;
  w["ubr"] = ubr;
  w["product_type"] = product_type;
  w["suite_mask"] = suite_mask;
  w["service_pack_major"] = service_pack_major;
  w["service_pack_minor"] = service_pack_minor;
  w["csd_version"] = to_utf8(csd_version);
  w["product_name"] = to_utf8(product_name);
  w["edition_id"] = to_utf8(edition_id);
  w["display_version"] = to_utf8(display_version);
  w["installation_type"] = to_utf8(installation_type);
  doc["architecture"] = to_utf8(architecture);
  doc["process_architecture"] = to_utf8(process_architecture);
  doc["computer_name"] = to_utf8(computer_name);
  Json::Value& u = doc["user"];
  u["name"] = to_utf8(user_name);
  u["sid"] = to_utf8(user_sid);
  u["is_admin"] = user_is_admin;
  u["elevated"] = elevated;
  u["uac_enabled"] = uac_enabled;
  u["session_id"] = session_id;
  Json::Value& b = doc["boot"];
  b["safe_mode"] = safe_mode;
  b["secure_boot"] = secure_boot;
  b["firmware"] = to_utf8(firmware);
  if (!doc["smbios"].isBool()) {
    Json::Value& s = doc["smbios"];
    s["manufacturer"] = to_utf8(smbios_manufacturer);
    s["product"] = to_utf8(smbios_product);
    s["serial"] = to_utf8(smbios_serial);
    s["uuid"] = to_utf8(smbios_uuid);
    s["bios_vendor"] = to_utf8(bios_vendor);
    s["bios_version"] = to_utf8(bios_version);
  }
  Json::Value& l = doc["language"];
  l["name"] = to_utf8(language);
  l["ui_language"] = ui_language;
  l["locale"] = locale;
  doc["ansi_code_page"] = ansi_code_page;
  doc["oem_code_page"] = oem_code_page;
  doc["time_scale"] = time_scale;
  doc["processors"] = processors;
  doc["threads_per_core"] = threads_per_core;
  std::string d;
  for (wchar_t c : drives) d.push_back(static_cast<char>(c));
  doc["drives"] = d;
  return doc;
}

machine::machine(fs::path root, machine_profile profile, std::string boot_id, std::uint64_t boot_filetime,
                 std::int64_t boot_real_ns, int boot_safe_mode)
    : root_(std::move(root)),
      profile_(std::move(profile)),
      boot_id_(std::move(boot_id)),
      boot_filetime_(boot_filetime),
      boot_real_ns_(boot_real_ns),
      boot_safe_mode_(boot_safe_mode) {}

fs::path machine::drive_root(wchar_t letter) const {
  const char c = static_cast<char>(std::tolower(static_cast<int>(letter)));
  return root_ / (std::string("drive_") + c);
}

std::uint64_t machine::now_filetime() const {
  const double elapsed_ns = static_cast<double>(real_now_ns() - boot_real_ns_) * profile_.time_scale;
  return boot_filetime_ + static_cast<std::uint64_t>(elapsed_ns > 0 ? elapsed_ns / 100.0 : 0.0);
}

std::uint64_t machine::uptime_ms() const {
  const double elapsed_ns = static_cast<double>(real_now_ns() - boot_real_ns_) * profile_.time_scale;
  return elapsed_ns > 0 ? static_cast<std::uint64_t>(elapsed_ns / 1e6) : 0;
}

bool create_machine(const fs::path& root, const machine_profile& profile) { return provision(root, profile); }

const machine& current_machine() {
  state& s = the_state();
  if (const machine* m = s.published.load(std::memory_order_acquire)) return *m;
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.current) {
    fs::path root;
    if (const char* env = std::getenv("DORAD_MACHINE_ROOT"); env && *env) {
      root = env;
    } else {
      root = fs::current_path() / "machine";
      std::fprintf(stderr, "platform: DORAD_MACHINE_ROOT is not set; using %s\n", root.c_str());
    }
    root = fs::absolute(root);
    provision(root, machine_profile{});
    s.current = load_machine(root);
    s.published.store(s.current.get(), std::memory_order_release);
  }
  return *s.current;
}

namespace {

std::atomic<bool> g_reattaching{false};

}  // namespace

bool detail::reattaching_same_machine() { return g_reattaching.load(); }

void attach_machine(const fs::path& root, const machine_profile* profile) {
  const fs::path absolute = fs::absolute(root);
  {
    state& s = the_state();
    std::lock_guard<std::mutex> g(s.lock);
    g_reattaching = s.current && s.current->root().lexically_normal() == absolute.lexically_normal();
  }
  run_detach_hooks();
  g_reattaching = false;
  provision(absolute, profile ? *profile : machine_profile{});
  auto m = load_machine(absolute);
  ::setenv("DORAD_MACHINE_ROOT", absolute.c_str(), 1);
  state& s = the_state();
  std::lock_guard<std::mutex> g(s.lock);
  // The old machine object stays alive: references handed out earlier must not dangle.
  static std::vector<std::shared_ptr<machine>>* retired = new std::vector<std::shared_ptr<machine>>;
  if (s.current) retired->push_back(s.current);
  s.current = std::move(m);
  s.published.store(s.current.get(), std::memory_order_release);
}

void start_new_boot(int safe_mode) {
  const fs::path root = current_machine().root();
  {
    root_lock guard(root);
    write_boot(root, safe_mode);
  }
  attach_machine(root);
}

void register_machine_provisioner(std::function<void(const machine&)> provisioner) {
  std::lock_guard<std::mutex> g(the_hooks().lock);
  the_hooks().provisioners.push_back(std::move(provisioner));
}

void register_detach_hook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(the_hooks().lock);
  the_hooks().detach.push_back(std::move(hook));
}

std::int64_t real_ns_for_machine_ms(std::uint64_t machine_ms) {
  const double scale = current_machine().profile().time_scale;
  return static_cast<std::int64_t>(static_cast<double>(machine_ms) * 1e6 / scale);
}

}  // namespace plx::platform
