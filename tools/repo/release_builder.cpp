#include "tools/repo/release_builder.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "framework/strings/conversions.h"
#include "packages/formats/chunk_stream.h"
#include "packages/formats/data_packer.h"
#include "packages/descriptions/install_script.h"
#include "packages/formats/package_file.h"
#include "packages/files/package_md5.h"
#include "packages/formats/packed_file.h"
#include "packages/files/safe_names.h"
#include "packages/sfx/sfx_reader.h"
#include "packages/sfx/sfx_writer.h"
#include "tools/repo/package_differ.h"
#include "tools/repo/server_definitions.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/host_files.h"
#include "tools/sign/pe_image.h"

namespace plx::repo {

namespace {

using mervik::MakeTag;

std::uint32_t number(const std::string& text, int line) {
  try {
    std::size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used == text.size() && value <= 0xFFFFFFFFul) return std::uint32_t(value);
  } catch (const std::exception&) {
  }
  throw std::runtime_error("line " + std::to_string(line) + ": not a number: " + text);
}

std::wstring wide(const std::string& text) { return strings::FromUtf8(text.data(), text.size()); }

// The bytes signed with a kind-5 footer; its 64 signature bytes are those before the footer's tag.
std::vector<std::uint8_t> signed_bytes(std::vector<std::uint8_t> bytes) {
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(bytes, request);
  return bytes;
}

std::vector<std::uint8_t> footer_signature(const std::vector<std::uint8_t>& signed_file) {
  return {signed_file.end() - 72, signed_file.end() - 8};
}

std::vector<std::uint8_t> packed_and_signed(const std::vector<std::uint8_t>& plain, int packer = mervik::kPackerLzma) {
  std::vector<std::uint8_t> packed;
  if (mervik::PackBuffer(packer, plain, packed) != 0) throw std::runtime_error("packing failed");
  return signed_bytes(std::move(packed));
}

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

std::wstring diff_file_name(const std::wstring& package, std::uint32_t from, std::uint32_t to) {
  std::wstring name = package + L"-" + wide(hex(from)) + L"-" + wide(hex(to)) + L".vpx";
  for (wchar_t& c : name) c = wchar_t(std::towlower(c));
  return name;
}

std::vector<std::uint8_t> published_diff(const std::vector<std::uint8_t>& old_package,
                                         const std::vector<std::uint8_t>& target, diff_method method) {
  // The download checks the footer; the diff storage reads no further than its records.
  return signed_bytes(make_package_diff(old_package, target, method));
}

release_tree parse_release_tree(const std::filesystem::path& spec_file) {
  std::ifstream in(spec_file);
  if (!in) throw std::runtime_error("cannot read " + spec_file.string());
  const std::filesystem::path base = spec_file.parent_path();
  auto host = [&](const std::string& path) {
    const std::filesystem::path given(path);
    return given.is_absolute() ? given : base / given;
  };
  release_tree tree;
  tree.products.emplace_back();
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    release_spec& spec = tree.products.back();
    if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.empty()) continue;
    const std::string& what = w[0];
    auto need = [&](std::size_t from, std::size_t to) {
      if (w.size() < from || w.size() > to) throw std::runtime_error("line " + std::to_string(line) + ": " + what);
    };
    auto last_part = [&]() -> part_spec& {
      if (spec.parts.empty()) throw std::runtime_error("line " + std::to_string(line) + ": no part yet");
      return spec.parts.back();
    };
    // Names become files of OUT: one that would leave it is refused, as the engine's readers refuse it.
    auto file_name = [&](const std::string& name) {
      const std::wstring converted = wide(name);
      if (!mervik::IsSafeFileName(converted)) {
        throw std::runtime_error("line " + std::to_string(line) + ": name leaves the output folder: " + name);
      }
      return converted;
    };
    if (what == "product") {
      need(2, 2);
      if (!spec.parts.empty()) tree.products.emplace_back();
      tree.products.back().product_file = file_name(w[1]);
    } else if (what == "servers") {
      need(1, 100);
      tree.servers = true;
      for (std::size_t i = 1; i < w.size(); ++i) tree.servers_url += (i > 1 ? " " : "") + w[i];
    } else if (what == "config") {
      need(4, 4);
      const auto equals = w[3].find('=');
      if ((w[1] != "config.def" && w[1] != "config.ini") || equals == std::string::npos || equals == 0) {
        throw std::runtime_error("line " + std::to_string(line) + ": config config.def|config.ini SECTION KEY=VALUE");
      }
      tree.config.push_back({w[1], w[2], w[3].substr(0, equals), w[3].substr(equals + 1)});
    } else if (what == "forbid") {
      need(2, 2);
      spec.forbidden.push_back(number(w[1], line));
    } else if (what == "part") {
      need(4, 4);
      spec.parts.push_back({wide(w[1]), file_name(w[2]), number(w[3], line), {}, {}, {}, {}, 0});
    } else if (what == "uat") {
      need(3, 3);
      spec.uat = {file_name(w[1]), host(w[2])};
    } else if (what == "time") {
      need(2, 2);
      last_part().time = number(w[1], line);
    } else if (what == "function") {
      need(2, 2);
      last_part().function = w[1];
    } else if (what == "reason") {
      need(2, 1000);
      std::string reason = w[1];
      for (std::size_t i = 2; i < w.size(); ++i) reason += " " + w[i];
      last_part().reason = wide(reason);
    } else if (what == "script") {
      need(2, 2);
      last_part().script = host(w[1]);
    } else if (what == "package") {
      need(3, 3);
      package_spec package;
      package.name = file_name(w[1]);
      package.version = number(w[2], line);
      last_part().packages.push_back(std::move(package));
    } else if (what == "diff") {
      need(3, 4);
      part_spec& part = last_part();
      if (part.packages.empty()) throw std::runtime_error("line " + std::to_string(line) + ": no package yet");
      package_spec::diff diff{number(w[1], line), host(w[2]), w.size() > 3 ? w[3] : "kind"};
      try {
        parse_diff_method(diff.method);
      } catch (const std::invalid_argument& e) {
        throw std::runtime_error("line " + std::to_string(line) + ": " + e.what());
      }
      part.packages.back().diffs.push_back(diff);
    } else if (what == "file") {
      need(2, 5);
      part_spec& part = last_part();
      if (part.packages.empty()) throw std::runtime_error("line " + std::to_string(line) + ": no package yet");
      package_spec::file file;
      file.source = host(w[1]);
      file.name = w.size() > 2 ? wide(w[2]) : file.source.filename().wstring();
      file.kinds = w.size() > 3 ? mervik::ParseDiffKinds(w[3]) : 0;
      if (w.size() > 4) file.filter_flags = number(w[4], line);
      part.packages.back().files.push_back(file);
    } else if (what == "reuse") {
      need(2, 2);
      part_spec& part = last_part();
      if (part.packages.empty()) throw std::runtime_error("line " + std::to_string(line) + ": no package yet");
      part.packages.back().reuse = host(w[1]);
    } else if (what == "wrong-digest") {
      need(1, 1);
      part_spec& part = last_part();
      if (part.packages.empty() || part.packages.back().files.empty()) {
        throw std::runtime_error("line " + std::to_string(line) + ": no file yet");
      }
      part.packages.back().files.back().wrong_digest = true;
    } else {
      throw std::runtime_error("line " + std::to_string(line) + ": unknown statement " + what);
    }
  }
  return tree;
}

release_spec parse_release(const std::filesystem::path& spec_file) {
  release_tree tree = parse_release_tree(spec_file);
  if (tree.products.size() != 1 || tree.servers || !tree.config.empty()) {
    throw std::runtime_error(spec_file.string() + ": more than one product or definition files");
  }
  return std::move(tree.products.front());
}

std::string config_file_text(const release_tree& tree, const std::string& file) {
  // Sections in the order they first appear, each with its values in order.
  std::vector<std::pair<std::string, std::string>> sections;
  for (const release_tree::value& v : tree.config) {
    if (v.file != file) continue;
    auto found = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == v.section; });
    if (found == sections.end()) found = sections.insert(sections.end(), {v.section, {}});
    found->second += v.key + "=" + v.text + "\r\n";
  }
  std::string text;
  for (const auto& [section, values] : sections) text += "[" + section + "]\r\n" + values;
  return text;
}

std::vector<built_file> build_release_tree(const release_tree& tree) {
  std::vector<built_file> out;
  for (const release_spec& product : tree.products) {
    for (built_file& file : build_release(product)) out.push_back(std::move(file));
  }
  if (tree.servers) {
    if (tree.servers_url.empty()) throw std::runtime_error("servers: no URL (repo build --servers URL)");
    // One server section per URL, each serving both classes.
    std::istringstream urls(tree.servers_url);
    std::string sections;
    int count = 0;
    for (std::string url; urls >> url; ++count) {
      sections += "[server" + std::to_string(count) + "]\nprogram " + url + "\nvps " + url + "\n";
    }
    const std::string spec = "[servers]\ncount=" + std::to_string(count) + "\nCorvilUrl=" + tree.corvil_url + "\n" +
                             sections;
    for (definition_file& file : build_server_definitions(spec, tree.stats_url)) out.push_back({file.name, std::move(file.bytes)});
  }
  for (const char* name : {"config.def", "config.ini"}) {
    const std::string text = config_file_text(tree, name);
    if (!text.empty()) out.push_back({wide(name), {text.begin(), text.end()}});
  }
  return out;
}

std::vector<built_file> build_release(const release_spec& spec) {
  std::vector<built_file> out;
  mervik::ChunkWriter product;
  for (const part_spec& part : spec.parts) {
    mervik::ChunkWriter description;
    for (const package_spec& package : part.packages) {
      std::vector<mervik::PackageEntryData> entries;
      for (const auto& file : package.files) {
        mervik::PackageEntryData entry;
        entry.entry.name = file.name;
        entry.entry.kinds = file.kinds;
        entry.entry.filter_flags = file.filter_flags;
        const std::vector<std::uint8_t> bytes = sign::read_all(file.source.string());
        // The digest is of the file as it is extracted, not of its stored form.
        mervik::ComputeMd5(bytes.data(), bytes.size(), entry.entry.digest.data());
        if (file.wrong_digest) entry.entry.digest[0] ^= 0xFF;
        entry.data = stored_entry_bytes(file, bytes);
        entries.push_back(std::move(entry));
      }
      // The unpacked package carries its own footer (checked once it is unpacked in place); the packed
      // file carries another (checked as downloaded).
      built_file file{mervik::MakePackageFileName(package.name, package.version), {}};
      std::vector<std::uint8_t> unpacked;
      if (package.reuse.empty()) {
        unpacked = signed_bytes(mervik::BuildPackageFile(entries));
        file.bytes = packed_and_signed(unpacked, package.packer);
      } else {
        file.bytes = sign::read_all(package.reuse.string());
        unpacked = file.bytes;
        if (mervik::UnpackBufferInPlace(unpacked) != 0 || unpacked.size() < 72) {
          throw std::runtime_error("not a package file: " + package.reuse.string());
        }
      }
      mervik::ChunkWriter record;
      record.AddText(MakeTag("NAME"), package.name);
      record.Add(MakeTag("SIGF"), footer_signature(unpacked));
      std::vector<std::uint8_t> versions;
      mervik::AppendLe32(versions, package.version);
      mervik::AppendLe32(versions, std::uint32_t(file.bytes.size()));
      out.push_back(std::move(file));
      // Each diff leads from its version to the one before it in the chain, the first to the package.
      std::vector<std::uint8_t> target = unpacked;
      std::uint32_t to = package.version;
      for (const package_spec::diff& d : package.diffs) {
        std::vector<std::uint8_t> old_package = sign::read_all(d.old_package.string());
        mervik::UnpackBufferInPlace(old_package);
        built_file diff_file{diff_file_name(package.name, d.from, to),
                             published_diff(old_package, target, parse_diff_method(d.method))};
        mervik::AppendLe32(versions, d.from);
        mervik::AppendLe32(versions, std::uint32_t(diff_file.bytes.size()));
        out.push_back(std::move(diff_file));
        target = std::move(old_package);
        to = d.from;
      }
      record.Add(MakeTag("VERS"), versions);
      description.Add(MakeTag("PACK"), record.Bytes());
    }
    if (!part.script.empty()) {
      description.Add(MakeTag("PXML"), mervik::WriteLzmaAlonePayload(sign::read_all(part.script.string())));
    }
    const std::wstring name = L"part-" + part.name + L"-" + wide(hex(part.version)) + L".vpx";
    built_file file{name, packed_and_signed(description.Bytes())};
    mervik::ChunkWriter record;
    record.AddText(MakeTag("TYPE"), part.type);
    record.AddText(MakeTag("NAME"), part.name);
    record.AddU32(MakeTag("VERS"), part.version);
    record.AddU32(MakeTag("FLEN"), std::uint32_t(file.bytes.size()));
    record.AddU32(MakeTag("FTIM"), part.time);
    record.Add(MakeTag("FSIG"), footer_signature(file.bytes));
    if (!part.function.empty()) {
      record.Add(MakeTag("FUNC"), std::vector<std::uint8_t>(part.function.begin(), part.function.end()));
    }
    if (!part.reason.empty()) record.AddText(MakeTag("REAS"), part.reason);
    product.Add(MakeTag("PART"), record.Bytes());
    out.push_back(std::move(file));
  }
  if (!spec.uat.name.empty()) {
    built_file file{spec.uat.name, packed_and_signed(sign::read_all(spec.uat.library.string()))};
    mervik::ChunkWriter record;
    record.AddText(MakeTag("NAME"), file.name);
    record.Add(MakeTag("FSIG"), footer_signature(file.bytes));
    product.Add(MakeTag("UATD"), record.Bytes());
    out.push_back(std::move(file));
  }
  if (!spec.forbidden.empty()) {
    std::vector<std::uint8_t> forbidden;
    for (std::uint32_t v : spec.forbidden) mervik::AppendLe32(forbidden, v);
    product.Add(MakeTag("FORB"), forbidden);
  }
  out.push_back({spec.product_file, packed_and_signed(product.Bytes())});
  return out;
}

std::vector<std::uint8_t> build_container(const std::vector<built_file>& files) {
  mervik::SfxWriterInput input;
  input.stub = sign::make_pe({});
  input.container_name = L"setup.exe";
  for (const built_file& file : files) {
    mervik::SfxWriterFile entry;
    entry.name = file.name;
    // Packages go in as full packages (kind 3), descriptions and definition files as plain files.
    const bool plain = file.name.starts_with(L"part-") || file.name.starts_with(L"prod-") ||
                       file.name.starts_with(L"servers.def") || file.name == L"smbupd.def" ||
                       file.name.starts_with(L"config.");
    entry.kind = plain ? 1 : 3;
    entry.stored = file.bytes;
    input.files.push_back(std::move(entry));
  }
  return signed_bytes(mervik::BuildSfxContainer(input));
}

std::vector<std::wstring> unpack_container(const std::vector<std::uint8_t>& container, const std::wstring& folder) {
  // Every kind written under its name as stored: packages stay packed and signed, as the stub leaves them.
  constexpr std::uint32_t kWriteStored = 0x111;
  mervik::PkgReader::SfxReader reader(std::make_shared<mervik::PkgReader::MemoryReader>(container.data(), container.size()));
  reader.Open();
  std::vector<std::wstring> names;
  for (const auto& [lower, entry] : reader.files) {
    reader.ExtractByName(folder, entry.name, kWriteStored);
    names.push_back(entry.name);
  }
  return names;
}

}  // namespace plx::repo
