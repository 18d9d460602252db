// The replay driver of the test configuration: runs a fuzz target over every file of the folders and files on
// its command line (its checked-in corpus), as libFuzzer runs a corpus before it mutates it. An input that
// aborts or trips a sanitizer fails the run; so does a corpus without a file, which would otherwise pass
// silently.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

fs::path g_scratch;

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(g_scratch, ignored);
}

// The inputs named: a folder's regular files (its whole tree) in name order, a file as itself.
bool CollectInputs(const char* argument, std::vector<fs::path>& inputs) {
  const fs::path path(argument);
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    inputs.push_back(path);
    return true;
  }
  if (!fs::is_directory(path, error)) return false;
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) found.push_back(it->path());
  }
  if (error) return false;
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!CollectInputs(argv[i], inputs)) {
      std::fprintf(stderr, "replay: %s is neither a file nor a readable folder\n", argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no input files (usage: %s CORPUS_FOLDER_OR_FILE...)\n", argv[0]);
    return 2;
  }

  // The targets' temporary files and machines land in a folder of this run, removed when it ends. Registered
  // before the target makes any static of its own, the removal runs after their destructors.
  std::string pattern = (fs::temp_directory_path() / "plx-fuzz-replay-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("replay: mkdtemp");
    return 2;
  }
  g_scratch = pattern;
  ::setenv("TMPDIR", pattern.c_str(), 1);
  // A target that reaches the machine without attaching one of its own gets one here, never ./machine of the
  // working folder or the machine the caller works on.
  ::setenv("DORAD_MACHINE_ROOT", (g_scratch / "machine").c_str(), 1);
  std::atexit(RemoveScratch);

  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 2;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
    // A buffer of exactly the input's size, so that a read past its end meets the sanitizer.
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
  }
  std::fprintf(stderr, "replay: %zu inputs ran\n", inputs.size());
  return 0;
}
