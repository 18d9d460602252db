// The cost of the simulated machine: registry and file calls against the plain SQLite and POSIX calls that
// do the same work, and an uncontended critical section against a std::mutex.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/machine/machine.h"
#include "platform/windows.h"

namespace {

// The static's initializer runs once, on the first call, and attaches the machine as part of it.
// Functions here therefore call this before their first Win32 call, even where they have no use
// for the path.
const std::filesystem::path& bench_root() {
  static const std::filesystem::path root = [] {
    const char* env = std::getenv("DORAD_MACHINE_ROOT");
    std::filesystem::path p = env ? env : std::filesystem::temp_directory_path() / "dorad-bench-machine";
    plx::platform::attach_machine(p);
    return p;
  }();
  return root;
}

// --- registry -------------------------------------------------------------------------------------------

HKEY bench_key() {
  // Called for its side effect: the machine has to be attached before the initializer below makes
  // the first registry call.
  bench_root();
  static HKEY key = [] {
    HKEY k = nullptr;
    // Creates the key or opens an existing one, so a root kept from an earlier run works too. The
    // handle then stays open for the benchmarks that share it.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                    nullptr);
    const DWORD v = 42;
    RegSetValueExW(k, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    return k;
  }();
  return key;
}

void registry_open_close_ours(benchmark::State& state) {
  // The handle is not needed here, but the call makes sure the key exists before the loop opens it
  // by path.
  bench_key();
  for (auto _ : state) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Bench", 0, KEY_READ, &k) != ERROR_SUCCESS) {
      state.SkipWithError("open failed");
      break;
    }
    RegCloseKey(k);
  }
}

void registry_query_ours(benchmark::State& state) {
  HKEY k = bench_key();
  for (auto _ : state) {
    // The size is both input and output: it gives the buffer's capacity and comes back as the
    // stored length, so it is set anew for each call.
    DWORD v = 0, size = sizeof v, type = 0;
    RegQueryValueExW(k, L"Value", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    benchmark::DoNotOptimize(v);
  }
}

void registry_set_ours(benchmark::State& state) {
  HKEY k = bench_key();
  DWORD v = 0;
  for (auto _ : state) {
    // A new number per iteration means that each write really changes the stored data.
    ++v;
    RegSetValueExW(k, L"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
}

// The reference: the same three-level key lookup and value access as direct SQLite statements on an
// indexed schema in WAL mode, which is the least any SQLite-backed registry has to do.
struct sqlite_reference {
  // One connection and three statements, prepared once, so that the loops pay for bind, step and
  // reset but not for parsing SQL.
  sqlite3* db = nullptr;
  sqlite3_stmt* find_key = nullptr;
  sqlite3_stmt* query = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite_reference() {
    const std::string file = (bench_root() / "reference.db").string();
    sqlite3_open(file.c_str(), &db);
    // The script can run again over an existing database. The key rows form the chain 0 -> 1
    // SOFTWARE -> 2 DORAD -> 3 BENCH, with 0 standing for the root. The value row has type 4,
    // which is REG_DWORD, and the bytes 2a 00 00 00, which are 42 in little-endian order, the same
    // number that bench_key() stores.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT);"
                 "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, name);"
                 "CREATE TABLE IF NOT EXISTS vals(key INTEGER, name TEXT, type INTEGER, data BLOB,"
                 " PRIMARY KEY(key, name));"
                 "INSERT OR IGNORE INTO keys VALUES(1, 0, 'SOFTWARE'), (2, 1, 'DORAD'), (3, 2, 'BENCH');"
                 "INSERT OR REPLACE INTO vals VALUES(3, 'VALUE', 4, x'2a000000');",
                 nullptr, nullptr, nullptr);
    // Preparing has to follow the script, because SQLite resolves table names when it compiles a
    // statement.
    sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent=? AND name=?", -1, &find_key, nullptr);
    sqlite3_prepare_v2(db, "SELECT type, data FROM vals WHERE key=? AND name=?", -1, &query, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO vals VALUES(?, ?, 4, ?)", -1, &set, nullptr);
  }
  // Walks the path one level at a time, each id found being the parent of the next lookup: (0,
  // SOFTWARE) gives 1, (1, DORAD) gives 2, (2, BENCH) gives 3.
  sqlite3_int64 open_path() {
    sqlite3_int64 id = 0;
    for (const char* name : {"SOFTWARE", "DORAD", "BENCH"}) {
      sqlite3_bind_int64(find_key, 1, id);
      // SQLITE_STATIC makes SQLite keep the pointer without copying, which suits literals. The
      // comparison is case-sensitive, so the names must be in upper case as stored.
      sqlite3_bind_text(find_key, 2, name, -1, SQLITE_STATIC);
      id = sqlite3_step(find_key) == SQLITE_ROW ? sqlite3_column_int64(find_key, 0) : 0;
      // Without the reset the next bind would be refused, since a statement that has been stepped
      // takes no new parameters.
      sqlite3_reset(find_key);
    }
    return id;
  }
};

sqlite_reference& reference() {
  static sqlite_reference r;
  return r;
}

void registry_open_close_reference(benchmark::State& state) {
  auto& r = reference();
  for (auto _ : state) benchmark::DoNotOptimize(r.open_path());
}

void registry_query_reference(benchmark::State& state) {
  auto& r = reference();
  for (auto _ : state) {
    // Key id 3 is bound directly, with no walk over the path, just as registry_query_ours starts
    // from an opened handle.
    sqlite3_bind_int64(r.query, 1, 3);
    sqlite3_bind_text(r.query, 2, "VALUE", -1, SQLITE_STATIC);
    // The blob pointer is valid only until the reset, so it is consumed first.
    if (sqlite3_step(r.query) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(r.query, 1));
    sqlite3_reset(r.query);
  }
}

void registry_set_reference(benchmark::State& state) {
  auto& r = reference();
  DWORD v = 0;
  for (auto _ : state) {
    ++v;
    sqlite3_bind_int64(r.set, 1, 3);
    sqlite3_bind_text(r.set, 2, "COUNTER", -1, SQLITE_STATIC);
    // Bound by address, so v must live and stay unchanged until the step has run; it is declared
    // outside the loop.
    sqlite3_bind_blob(r.set, 3, &v, sizeof v, SQLITE_STATIC);
    // With no open transaction each step commits by itself. In WAL mode with synchronous=NORMAL
    // such a commit appends to the log without waiting for a disk sync.
    sqlite3_step(r.set);
    sqlite3_reset(r.set);
  }
}

// --- files ----------------------------------------------------------------------------------------------

void file_create_write_close_ours(benchmark::State& state) {
  bench_root();
  // Fails when the directory is left from an earlier run, which serves as well, so the result is
  // not looked at.
  CreateDirectoryW(L"C:\\Bench", nullptr);
  char data[4096] = {};
  for (auto _ : state) {
    // CREATE_ALWAYS empties an existing file, so each iteration starts from zero length. Share
    // mode 0 permits no second open, so the handle must be closed before the next round.
    HANDLE h = CreateFileW(L"C:\\Bench\\file.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      state.SkipWithError("create failed");
      break;
    }
    DWORD written = 0;
    WriteFile(h, data, sizeof data, &written, nullptr);
    CloseHandle(h);
  }
}

void file_create_write_close_reference(benchmark::State& state) {
  const std::filesystem::path dir = bench_root() / "reference-files";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "file.bin").string();
  char data[4096] = {};
  for (auto _ : state) {
    // O_CREAT with O_TRUNC is the counterpart of CREATE_ALWAYS above.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, data, sizeof data));
    ::close(fd);
  }
}

// --- locks ----------------------------------------------------------------------------------------------

// Entered and left by one thread, as a task processor's lock mostly is.
void critical_section_ours(benchmark::State& state) {
  bench_root();
  CRITICAL_SECTION section;
  // Set up and deleted outside the loop, so only entering and leaving are timed.
  InitializeCriticalSectionEx(&section, 1, CRITICAL_SECTION_NO_DEBUG_INFO);
  for (auto _ : state) {
    EnterCriticalSection(&section);
    // A compiler barrier: memory accesses may not be moved across it or merged between iterations.
    benchmark::ClobberMemory();
    LeaveCriticalSection(&section);
  }
  DeleteCriticalSection(&section);
}

void critical_section_reference(benchmark::State& state) {
  std::mutex lock;
  for (auto _ : state) {
    lock.lock();
    benchmark::ClobberMemory();
    lock.unlock();
  }
}

BENCHMARK(critical_section_ours)->Name("critical_section_enter_leave/ours");
BENCHMARK(critical_section_reference)->Name("critical_section_enter_leave/reference");
BENCHMARK(registry_open_close_ours)->Name("registry_open_close/ours");
BENCHMARK(registry_open_close_reference)->Name("registry_open_close/reference");
BENCHMARK(registry_query_ours)->Name("registry_query/ours");
BENCHMARK(registry_query_reference)->Name("registry_query/reference");
BENCHMARK(registry_set_ours)->Name("registry_set/ours");
BENCHMARK(registry_set_reference)->Name("registry_set/reference");
BENCHMARK(file_create_write_close_ours)->Name("file_create_write_close/ours");
BENCHMARK(file_create_write_close_reference)->Name("file_create_write_close/reference");

}  // namespace
