// The update server program: it serves a folder over HTTPS with the authority it writes, prints its port and
// its requests, puts a fault on one path, and ends on SIGTERM.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One run of the program, its standard output read line by line.
class ServerRun {
 public:
  explicit ServerRun(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = std::string(PLX_TEST_BINARY_DIR) + "/bin/update-server";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = fdopen(out[0], "r");
  }
  ~ServerRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_) fclose(output_);
  }
  // The next line without its line feed; empty at the end of the output.
  std::string Line() {
    char buffer[512];
    if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return {};
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // The exit code after `signal` (0: none sent), -1 when it did not end normally.
  int End(int signal) {
    if (signal) kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

struct Fetch {
  long status = 0;
  CURLcode code = CURLE_OK;
  std::string body;
};

Fetch Get(unsigned port, const std::string& path, const fs::path& ca) {
  Fetch f;
  CURL* curl = curl_easy_init();
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  f.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_cleanup(curl);
  return f;
}

class UpdateServer : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("update-server-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "root/sub");
    for (int i = 0; i < 4000; ++i) content_ += char('a' + i % 26);
    std::ofstream(folder_ / "root/sub/file.vpx", std::ios::binary) << content_;
    std::ofstream(folder_ / "root/other.vpx", std::ios::binary) << "other";
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::vector<std::string> Arguments(std::vector<std::string> more) {
    std::vector<std::string> a{"--root", (folder_ / "root").string(), "--ca", (folder_ / "ca.pem").string()};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // The port of the first line ("port N").
  static unsigned Port(ServerRun& run) {
    const std::string line = run.Line();
    EXPECT_EQ(line.rfind("port ", 0), 0u) << line;
    EXPECT_EQ(run.Line().rfind("ca ", 0), 0u);
    return line.size() > 5 ? unsigned(std::stoul(line.substr(5))) : 0;
  }

  fs::path folder_;
  std::string content_;
};

TEST_F(UpdateServer, ServesTheFolderOverHttpsAndPrintsEachRequestUntilSigterm) {
  ServerRun run(Arguments({}));
  const unsigned port = Port(run);
  ASSERT_NE(port, 0u);
  const Fetch file = Get(port, "/sub/file.vpx", folder_ / "ca.pem");
  EXPECT_EQ(file.code, CURLE_OK);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, content_);
  EXPECT_EQ(run.Line(), "GET /sub/file.vpx");
  const Fetch missing = Get(port, "/none.vpx", folder_ / "ca.pem");
  EXPECT_NE(missing.status, 200);
  EXPECT_EQ(run.Line(), "GET /none.vpx");
  EXPECT_EQ(run.End(SIGTERM), 0);
}

TEST_F(UpdateServer, AFaultGoesOnItsPathOnly) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    std::size_t size;    // of the faulted body
    long flipped;        // the offset that differs, -1: none
    bool ends;           // the server ends after the faulted request
  };
  const Row rows[] = {
      {"tamper", {"--fault", "/sub/file.vpx", "--tamper", "1000"}, 4000, 1000, false},
      {"stop after", {"--fault", "/sub/file.vpx", "--stop-after", "1500"}, 1500, -1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ServerRun run(Arguments(row.options));
    const unsigned port = Port(run);
    ASSERT_NE(port, 0u);
    const Fetch other = Get(port, "/other.vpx", folder_ / "ca.pem");
    EXPECT_EQ(other.body, "other");
    EXPECT_EQ(run.Line(), "GET /other.vpx");
    const Fetch faulted = Get(port, "/sub/file.vpx", folder_ / "ca.pem");
    EXPECT_EQ(run.Line(), "GET /sub/file.vpx");
    ASSERT_EQ(faulted.body.size(), row.size);
    for (std::size_t i = 0; i < row.size; ++i) {
      if (long(i) == row.flipped) {
        EXPECT_NE(faulted.body[i], content_[i]);
      } else if (faulted.body[i] != content_[i]) {
        ADD_FAILURE() << "byte " << i;
        break;
      }
    }
    if (row.ends) {
      EXPECT_EQ(run.Line(), "stopped after 1500 bytes of /sub/file.vpx");
      EXPECT_EQ(run.End(0), 0);
      EXPECT_NE(Get(port, "/other.vpx", folder_ / "ca.pem").code, CURLE_OK) << "nothing answers any more";
    } else {
      EXPECT_EQ(Get(port, "/sub/file.vpx", folder_ / "ca.pem").body.size(), row.size) << "every time";
      EXPECT_EQ(run.End(SIGTERM), 0);
    }
  }
}

TEST_F(UpdateServer, HelpAndBadCommandLines) {
  {
    ServerRun run({"--help"});
    EXPECT_EQ(run.Line().rfind("usage: update-server", 0), 0u);
    EXPECT_EQ(run.End(0), 0);
  }
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--root", (folder_ / "missing").string()},
      Arguments({"--tamper", "3"}),
      Arguments({"--fault", "/other.vpx"}),
      Arguments({"--fault", "/other.vpx", "--tamper", "1", "--stop-after", "2"}),
      Arguments({"--fault", "other.vpx", "--tamper", "1"}),
      Arguments({"--fault", "/other.vpx", "--tamper", "-1"}),
      Arguments({"--port", "80"}),
  };
  for (const auto& arguments : bad) {
    ServerRun run(arguments);
    EXPECT_EQ(run.Line(), "") << "no port printed";
    EXPECT_EQ(run.End(0), 2);
  }
}

}  // namespace
