// plx_rc: compiles a JSON resource description into a .plxrsrc blob.
//   plx_rc <description.json> <output.bin> [<depfile>]
// The description's format is in docs/formats/resources.md.
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include <json/json.h>

#include "tools/rc/dialog_template.h"
#include "tools/rc/picture_resources.h"
#include "tools/rc/resource_writer.h"

namespace {

using plx::rc::resource;
using plx::rc::resource_id;
using plx::rc::utf8_to_utf16;

// Ends the run: main prints the text after "plx_rc: " and exits with 1. As a runtime_error it
// passes through the handler in add_parts, which takes std::invalid_argument only.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A number given as JSON integer or as a string in decimal or 0x hex.
std::uint32_t number(const Json::Value& v, const std::string& what, std::uint32_t max = 0xFFFFFFFFu) {
  std::uint64_t n = 0;
  // A negative integer is neither a UInt64 nor a string, so it ends in "expected a number", as
  // does a missing member, which reads as null.
  if (v.isUInt64()) {
    n = v.asUInt64();
  } else if (v.isString()) {
    const std::string s = v.asString();
    std::size_t used = 0;
    try {
      // Base 0 lets the prefix pick the base, so "0x409" gives 1033. Text that starts with no
      // digit, or a value too large for 64 bits, makes stoull throw.
      n = std::stoull(s, &used, 0);
    } catch (const std::exception&) {
      fail(what + ": not a number: " + s);
    }
    // stoull stops quietly at the first character it cannot use: "12xy" gives 12 with `used` at 2
    // of 4, and is refused here.
    if (used != s.size()) fail(what + ": not a number: " + s);
  } else {
    fail(what + ": expected a number");
  }
  // Compared while still 64 bits wide; cast first, 0x100000000 would become 0 and pass.
  if (n > max) fail(what + ": out of range");
  return static_cast<std::uint32_t>(n);
}

// A type or name: an integer id, or a string (a name, upper-cased as Windows' compiler stores names).
resource_id id_of(const Json::Value& v, const std::string& what) {
  // A string is a name even when it holds only digits: "101" is not the id 101. Only a to z are
  // raised, so "main" becomes MAIN and letters outside ASCII stay as they are.
  if (v.isString()) {
    std::u16string name = utf8_to_utf16(v.asString());
    if (name.empty()) fail(what + ": empty name");
    for (auto& c : name) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return resource_id::of(std::move(name));
  }
  const auto id = number(v, what, 0xFFFF);
  if (id == 0) fail(what + ": id 0 is not allowed");
  return resource_id::of(static_cast<std::uint16_t>(id));
}

// Missing parts keep what `out` held, which is zero in a fresh version_info: "1.2" gives 1.2.0.0.
// An empty part, as in "1..2", fails in number; an empty text yields no part and fails after the
// loop.
void parse_version(const std::string& text, std::uint16_t out[4], const std::string& what) {
  std::istringstream in(text);
  std::string part;
  int i = 0;
  while (std::getline(in, part, '.')) {
    // Tested before the write, because out[4] would lie past the array.
    if (i == 4) fail(what + ": more than four parts");
    out[i++] = static_cast<std::uint16_t>(number(Json::Value(part), what, 0xFFFF));
  }
  if (i == 0) fail(what + ": empty");
}

resource version_resource(const Json::Value& v) {
  plx::rc::version_info info;
  if (v.isMember("file_version")) parse_version(v["file_version"].asString(), info.file_version, "file_version");
  if (v.isMember("product_version"))
    parse_version(v["product_version"].asString(), info.product_version, "product_version");
  if (v.isMember("file_flags_mask")) info.file_flags_mask = number(v["file_flags_mask"], "file_flags_mask");
  if (v.isMember("file_flags")) info.file_flags = number(v["file_flags"], "file_flags");
  if (v.isMember("file_os")) info.file_os = number(v["file_os"], "file_os");
  if (v.isMember("file_type")) info.file_type = number(v["file_type"], "file_type");
  if (v.isMember("file_subtype")) info.file_subtype = number(v["file_subtype"], "file_subtype");
  // `v` is const, so a missing "strings" reads as null and has no member names. The names come
  // sorted, so tables and values are written in key order, not in the description's.
  const Json::Value& strings = v["strings"];
  for (const auto& block : strings.getMemberNames()) {
    if (block.size() != 8) fail("version strings: block key must be 8 hex digits: " + block);
    plx::rc::version_string_table table{utf8_to_utf16(block), {}};
    const Json::Value& values = strings[block];
    for (const auto& key : values.getMemberNames())
      table.values.emplace_back(utf8_to_utf16(key), utf8_to_utf16(values[key].asString()));
    info.string_tables.push_back(std::move(table));
    if (!v.isMember("translations")) {
      // Without "translations" each block key serves as its own pair: "040904B0" gives language
      // 0x0409 and code page 0x04B0 (1200).
      const auto lc = number(Json::Value("0x" + block), "version strings block");
      info.translations.emplace_back(static_cast<std::uint16_t>(lc >> 16), static_cast<std::uint16_t>(lc));
    }
  }
  for (const auto& pair : v["translations"]) {
    if (!pair.isArray() || pair.size() != 2) fail("translations: expected [language, code page] pairs");
    info.translations.emplace_back(static_cast<std::uint16_t>(number(pair[0], "translation language", 0xFFFF)),
                                   static_cast<std::uint16_t>(number(pair[1], "translation code page", 0xFFFF)));
  }
  resource r;
  r.type = resource_id::of(plx::rc::k_rt_version);
  r.name = resource_id::of(1);
  r.language = static_cast<std::uint16_t>(number(v.get("language", 0x409), "version language", 0xFFFF));
  r.data = plx::rc::build_version_block(info);
  return r;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Signed, unlike number, so a dialog can lie at x = -4. A missing member counts as 0; 70000 is
// refused, and so is a string such as "10".
std::int16_t coordinate(const Json::Value& v, const std::string& what) {
  if (v.isNull()) return 0;
  if (!v.isInt() || v.asInt() < -32768 || v.asInt() > 32767) fail(what + ": expected a 16-bit integer");
  return static_cast<std::int16_t>(v.asInt());
}

resource dialog_resource(const Json::Value& d) {
  plx::rc::dialog_template t;
  t.style = number(d.get("style", 0), "dialogs style");
  t.ex_style = number(d.get("ex_style", 0), "dialogs ex_style");
  t.help_id = number(d.get("help_id", 0), "dialogs help_id");
  t.x = coordinate(d["x"], "dialogs x");
  t.y = coordinate(d["y"], "dialogs y");
  t.width = coordinate(d["width"], "dialogs width");
  t.height = coordinate(d["height"], "dialogs height");
  t.caption = utf8_to_utf16(d.get("caption", "").asString());
  // Size, weight, slant and charset have defaults, the face has none: a missing name reads as an
  // empty string and is refused below.
  if (d.isMember("font")) {
    const Json::Value& f = d["font"];
    plx::rc::dialog_font font;
    font.point_size = static_cast<std::uint16_t>(number(f.get("size", 9), "dialogs font size", 0xFFFF));
    font.weight = static_cast<std::uint16_t>(number(f.get("weight", 400), "dialogs font weight", 0xFFFF));
    font.italic = f.get("italic", false).asBool();
    font.charset = static_cast<std::uint8_t>(number(f.get("charset", 1), "dialogs font charset", 0xFF));
    font.face = utf8_to_utf16(f["name"].asString());
    if (font.face.empty()) fail("dialogs font: name missing");
    t.font = font;
  }
  return {resource_id::of(plx::rc::k_rt_dialog), id_of(d["name"], "dialogs name"),
          static_cast<std::uint16_t>(number(d.get("language", 0x409), "dialogs language", 0xFFFF)),
          plx::rc::build_dialog_template_ex(t)};
}

// The parts of a description that stand on their own ("files", "dialogs", "bitmaps", "icons"); relative
// paths are relative to `base`, the description's folder. Icon pictures take ids from `next_icon`.
void add_parts(const Json::Value& doc, const std::string& base, std::vector<resource>& resources,
               std::vector<std::string>& inputs, std::uint32_t& next_icon) {
  // Resolves an entry's path and records it in `inputs`. The depfile lists what is recorded, and
  // the handler below blames the last path recorded, so this has to run just before a picture is
  // converted.
  const auto path_of = [&](const Json::Value& entry, const std::string& what) {
    std::string path = entry["path"].asString();
    if (path.empty()) fail(what + ": path missing");
    if (path[0] != '/') path = base + "/" + path;
    inputs.push_back(path);
    return path;
  };
  const auto language_of = [](const Json::Value& entry, const std::string& what) {
    return static_cast<std::uint16_t>(number(entry.get("language", 0x409), what + " language", 0xFFFF));
  };
  for (const auto& f : doc["files"]) {
    resource r;
    r.type = id_of(f.get("type", plx::rc::k_rt_rcdata), "files type");
    r.name = id_of(f["name"], "files name");
    r.language = language_of(f, "files");
    r.data = read_file(path_of(f, "files"));
    resources.push_back(std::move(r));
  }
  for (const auto& d : doc["dialogs"]) resources.push_back(dialog_resource(d));
  try {
    for (const auto& b : doc["bitmaps"]) {
      const resource_id name = id_of(b["name"], "bitmaps name");
      const std::string path = path_of(b, "bitmaps");
      resources.push_back({resource_id::of(plx::rc::k_rt_bitmap), name, language_of(b, "bitmaps"),
                           plx::rc::bitmap_from_bmp_file(read_file(path))});
    }
    for (const auto& i : doc["icons"]) {
      const resource_id name = id_of(i["name"], "icons name");
      const std::string path = path_of(i, "icons");
      // next_icon is 32 bits wide so that running past 65535 shows here; cast to 16 bits, 65536
      // would be 0.
      if (next_icon > 0xFFFF) fail("icons: more than 65535 pictures");
      auto parts = plx::rc::icons_from_ico_file(read_file(path), name, static_cast<std::uint16_t>(next_icon),
                                                language_of(i, "icons"));
      // `parts` holds the pictures and one group, and the group takes no picture id: a file with
      // three pictures returns four resources and moves next_icon from 1 to 4. A picture id used
      // again in the same language would fail the duplicate check in run.
      next_icon += static_cast<std::uint32_t>(parts.size() - 1);
      for (auto& r : parts) resources.push_back(std::move(r));
    }
  } catch (const std::invalid_argument& e) {
    // The converters get bytes and no path, so the path is put in front of their message here.
    fail(inputs.back() + ": " + e.what());
  }
}

std::string escape_make(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

// Parses, merges and checks everything before the output is opened, so a refused description
// leaves an earlier output file as it was. Returns 2 for a bad command line; other failures are
// thrown to main.
int run(int argc, char** argv) {
  // Files built by the same build (their paths known only then) join the description's "files" as
  // "--file <type> <name> <path>" after the positional arguments.
  int positional = 1;
  while (positional < argc && std::string(argv[positional]) != "--file") ++positional;
  // argv[0] counts too: 3 means description and output, 4 adds the depfile. The rest must come in
  // groups of four, so 11 arguments with 3 positional ones name two added files.
  if ((positional != 3 && positional != 4) || (argc - positional) % 4 != 0) {
    std::cerr << "usage: plx_rc <description.json> <output.bin> [<depfile>] [--file <type> <name> <path>]...\n";
    return 2;
  }
  const std::string description = argv[1];
  // For "/d.json" the base is empty, and joining it with "/" and a path still gives a path in the
  // root folder.
  const std::string base = description.find('/') == std::string::npos
                               ? std::string(".")
                               : description.substr(0, description.find_last_of('/'));
  const auto parse = [](const std::string& path) {
    Json::Value doc;
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot open " + path);
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &doc, &errors)) fail(path + ": " + errors);
    return doc;
  };
  Json::Value doc = parse(description);
  for (int i = positional; i < argc; i += 4) {
    Json::Value file;
    // Only plain digits make an id; "0x10" becomes a name. The range is checked later by id_of,
    // when add_parts reads the entry.
    const auto id = [](const std::string& text) {
      return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos ? Json::Value(std::stoi(text))
                                                                                       : Json::Value(text);
    };
    file["type"] = id(argv[i + 1]);
    file["name"] = id(argv[i + 2]);
    file["path"] = argv[i + 3];
    // add_parts would join a relative path to the description's folder, not to the folder the
    // program runs in.
    if (file["path"].asString().empty() || file["path"].asString()[0] != '/') fail("--file: the path must be absolute");
    doc["files"].append(file);
  }
  std::vector<resource> resources;
  std::vector<std::string> inputs{description};
  // "include": descriptions whose string tables, files, dialogs, bitmaps and icons join this one's, and those
  // that they include in turn (at most kIncludeDepth levels; a description included twice or a string id given
  // twice is an error; their version blocks are not taken). The includes are walked from a list, breadth first.
  constexpr int kIncludeDepth = 8;
  // Each included description is kept with its own folder, since its relative paths start there
  // and not at `base`.
  std::vector<std::pair<Json::Value, std::string>> included_parts;
  struct pending_include {
    std::string path;
    int depth;
  };
  std::vector<pending_include> pending;
  const auto queue_includes = [&](const Json::Value& from, const std::string& from_base, int depth) {
    for (const auto& included : from["include"]) {
      std::string path = included.asString();
      if (path.empty()) fail("include: path missing");
      if (path[0] != '/') path = from_base + "/" + path;
      pending.push_back({path, depth});
    }
  };
  queue_includes(doc, base, 1);
  // queue_includes appends to `pending` while this loop runs. The loop therefore goes by index,
  // and the entry is copied because an append may move the elements.
  for (std::size_t next = 0; next < pending.size(); ++next) {
    const pending_include include = pending[next];
    if (include.depth > kIncludeDepth) fail("include: " + include.path + " lies deeper than " + std::to_string(kIncludeDepth) + " levels");
    // Canonical paths make "./loop.json" and "loop.json" one file. `inputs` holds only
    // descriptions at this point, the top one first, so a cycle ends here before its file is
    // parsed again.
    const std::string canonical = std::filesystem::weakly_canonical(include.path).string();
    for (const std::string& input : inputs) {
      if (std::filesystem::weakly_canonical(input).string() == canonical) fail("include: " + include.path + " is included twice");
    }
    const Json::Value other = parse(include.path);
    inputs.push_back(include.path);
    // The path is absolute or was joined with "/" when queued, so there is a slash to find.
    const std::string other_base = include.path.substr(0, include.path.find_last_of('/'));
    included_parts.emplace_back(other, other_base);
    queue_includes(other, other_base, include.depth + 1);
    const Json::Value& other_tables = other["string_tables"];
    for (const auto& lang : other_tables.getMemberNames()) {
      for (const auto& id : other_tables[lang].getMemberNames()) {
        // The tables are merged into `doc` itself, so an id is compared with those of the top
        // description and of the includes walked before.
        if (doc["string_tables"][lang].isMember(id)) fail("include: string " + id + " given twice in " + lang);
        doc["string_tables"][lang][id] = other_tables[lang][id];
      }
    }
  }
  if (doc.isMember("version")) resources.push_back(version_resource(doc["version"]));

  const Json::Value& tables = doc["string_tables"];
  for (const auto& lang : tables.getMemberNames()) {
    std::map<std::uint16_t, std::u16string> strings;
    const Json::Value& t = tables[lang];
    // Member names come sorted as text, "10" before "2". The map puts them in numeric order, which
    // build_string_tables needs to finish one block before the next.
    for (const auto& id : t.getMemberNames())
      strings[static_cast<std::uint16_t>(number(Json::Value(id), "string id", 0xFFFF))] =
          utf8_to_utf16(t[id].asString());
    for (auto& r : plx::rc::build_string_tables(
             static_cast<std::uint16_t>(number(Json::Value(lang), "string table language", 0xFFFF)), strings))
      resources.push_back(std::move(r));
  }

  std::uint32_t next_icon = 1;
  // The top description goes first and gets the picture ids from 1; the shared next_icon then runs
  // on through the included ones.
  add_parts(doc, base, resources, inputs, next_icon);
  for (const auto& [other, other_base] : included_parts) add_parts(other, other_base, resources, inputs, next_icon);

  // resource_id has no ordering, so its fields form the key. Names are upper-case by now, so
  // "main" and "MAIN" clash; so do string tables under "1033" and "0x409" that fill the same
  // block.
  std::set<std::tuple<bool, std::uint16_t, std::u16string, bool, std::uint16_t, std::u16string, std::uint16_t>>
      seen;
  for (const auto& r : resources) {
    if (!seen.emplace(r.type.is_name, r.type.id, r.type.name, r.name.is_name, r.name.id, r.name.name, r.language)
             .second)
      fail("duplicate resource (same type, name and language)");
  }

  const auto blob = plx::rc::write_blob(resources);
  {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!out) fail(std::string("cannot write ") + argv[2]);
  }
  // One make rule: the output depends on the descriptions and on the data files path_of recorded,
  // so a changed picture or include causes a rebuild.
  if (positional == 4) {
    std::ofstream dep(argv[3], std::ios::trunc);
    dep << escape_make(argv[2]) << ":";
    for (const auto& in : inputs) dep << " " << escape_make(in);
    dep << "\n";
  }
  return 0;
}

}  // namespace

// Errors thrown by the JSON library, std::filesystem or std::stoi also derive from std::exception
// and end here with exit code 1.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "plx_rc: " << e.what() << "\n";
    return 1;
  }
}
