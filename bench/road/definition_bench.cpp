// Loading a product definition of 5,000 files (every group, file and digest read into the engine's state; a
// file's generated actions are made when a run first looks at its lists, not by the load) against pugixml's
// parse of the very same bytes, in the same run. Both sides free what they built inside the timed loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/support/bench_machine.h"
#include "bench/support/bench_size.h"
#include "engine/definitions/product_definition.h"
#include "engine/state/mervik_state.h"

namespace {

const int kFiles = plx::bench::sized(5000, 500);

// Part "program" with one package of one group holding the files, each with its digest, orders and type.
const std::vector<std::uint8_t>& DefinitionBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::string xml =
        "<?xml version='1.0' encoding='utf-8'?>\n<products><pkg-defs><pkg name='core'><group name='Main'/></pkg>"
        "</pkg-defs><part-defs><part type='program'><pkg-list><pkg name='core'/></pkg-list>"
        "<action-list op='install'><commit-extracted-files order='100'/></action-list></part></part-defs>"
        "<group-defs><group name='Main' important='1'><file-defs>\n";
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < kFiles; ++i) {
      std::string digest;
      for (int k = 0; k < 4; ++k) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        static const char kHex[] = "0123456789abcdef";
        for (int b = 0; b < 16; ++b) digest += kHex[(x >> (4 * b)) & 15];
      }
      xml += "<file extract_file_order='" + std::to_string(10 + i % 7) + "' delete_path_order='20'><dest>%EMUPATH%\\bin\\m" +
             std::to_string(i / 100) + "\\module" + std::to_string(i) + ".dll</dest><sha-256>" + digest +
             "</sha-256><extract-type>Auto</extract-type></file>\n";
    }
    xml += "</file-defs></group></group-defs></products>\n";
    return std::vector<std::uint8_t>(xml.begin(), xml.end());
  }();
  return bytes;
}

void BM_definition_ours(benchmark::State& state) {
  plx::bench::attach_machine();
  const std::vector<std::uint8_t>& bytes = DefinitionBytes();
  plx::mervik::MervikState context;
  // Once untimed: the first load also pays for the logger's start and the heap's first growth.
  plx::mervik::ProductDefinition().Load(L"program", bytes, context);
  for (auto _ : state) {
    plx::mervik::ProductDefinition definition;
    if (definition.Load(L"program", bytes, context) != 0) state.SkipWithError("the definition was refused");
    if (definition.partGroups[L"program"][L"Main"].files.size() != std::size_t(kFiles)) state.SkipWithError("files missing");
    benchmark::DoNotOptimize(definition);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void BM_definition_reference(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = DefinitionBytes();
  for (auto _ : state) {
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size())) state.SkipWithError("pugixml refused the bytes");
    benchmark::DoNotOptimize(document.document_element());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(BM_definition_ours)->Name("definition_load/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_definition_reference)->Name("definition_load/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
