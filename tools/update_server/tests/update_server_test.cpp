// The update server program: it serves a folder over HTTPS with the authority it writes, prints its port and
// its requests, puts a fault on one path, and ends on SIGTERM.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/network/ipm_server.h"
#include "tests/support/network/update_server_process.h"

namespace {

namespace fs = std::filesystem;
using plx::testing::net::update_server_process;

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
  std::unique_ptr<update_server_process> Start(const std::vector<std::string>& arguments) {
    return std::make_unique<update_server_process>(fs::path(PLX_TEST_BINARY_DIR) / "bin/update-server", arguments,
                                                   folder_ / ("out" + std::to_string(++runs_) + ".txt"));
  }
  int runs_ = 0;

  fs::path folder_;
  std::string content_;
};

TEST_F(UpdateServer, ServesTheFolderOverHttpsAndPrintsEachRequestUntilSigterm) {
  auto run = Start(Arguments({}));
  const unsigned port = run->port();
  ASSERT_NE(port, 0u);
  EXPECT_EQ(run->lines().at(1), "ca " + (folder_ / "ca.pem").string());
  const Fetch file = Get(port, "/sub/file.vpx", folder_ / "ca.pem");
  EXPECT_EQ(file.code, CURLE_OK);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, content_);
  const Fetch missing = Get(port, "/none.vpx", folder_ / "ca.pem");
  EXPECT_NE(missing.status, 200);
  // A mark comes after every request made before it, and the next one after none.
  EXPECT_EQ(run->requests_since_mark(), (std::vector<std::string>{"GET /sub/file.vpx", "GET /none.vpx"}));
  EXPECT_EQ(run->requests_since_mark(), std::vector<std::string>{});
  Get(port, "/other.vpx", folder_ / "ca.pem");
  EXPECT_EQ(run->requests_since_mark(), std::vector<std::string>{"GET /other.vpx"});
  EXPECT_EQ(run->end(SIGTERM), 0);
}

// A server that stopped comes back on its port, where its clients look for it.
TEST_F(UpdateServer, ItComesBackOnThePortItHad) {
  unsigned port = 0;
  {
    auto first = Start(Arguments({}));
    port = first->port();
    ASSERT_NE(port, 0u);
    EXPECT_EQ(first->end(SIGTERM), 0);
  }
  auto back = Start(Arguments({"--port", std::to_string(port)}));
  EXPECT_EQ(back->port(), port);
  EXPECT_EQ(Get(port, "/other.vpx", folder_ / "ca.pem").body, "other");
  // The port is taken while it serves: a second server there fails to start.
  auto second = Start(Arguments({"--port", std::to_string(port)}));
  EXPECT_EQ(second->port(), 0u);
  EXPECT_EQ(second->end(0), 1);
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
      {"filler", {"--fault", "/sub/file.vpx", "--filler-to", "10000"}, 10000, -1, false},
      {"filler at a rate", {"--fault", "/sub/file.vpx", "--filler-to", "6000", "--rate", "60000"}, 6000, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = Start(Arguments(row.options));
    const unsigned port = run->port();
    ASSERT_NE(port, 0u);
    const Fetch other = Get(port, "/other.vpx", folder_ / "ca.pem");
    EXPECT_EQ(other.body, "other");
    const Fetch faulted = Get(port, "/sub/file.vpx", folder_ / "ca.pem");
    // A server that stops at once may cut the answer before its bytes.
    if (row.ends) {
      EXPECT_NE(faulted.code, CURLE_OK);
      ASSERT_LE(faulted.body.size(), row.size);
    } else {
      ASSERT_EQ(faulted.body.size(), row.size);
    }
    for (std::size_t i = 0; i < faulted.body.size(); ++i) {
      const char expected = i < content_.size() ? content_[i] : 'x';  // the filler past the file
      if (long(i) == row.flipped) {
        EXPECT_NE(faulted.body[i], expected);
      } else if (faulted.body[i] != expected) {
        ADD_FAILURE() << "byte " << i;
        break;
      }
    }
    if (row.ends) {
      EXPECT_EQ(run->end(0), 0);
      EXPECT_EQ(run->lines(), (std::vector<std::string>{run->lines().at(0), run->lines().at(1), "GET /other.vpx",
                                                        "GET /sub/file.vpx",
                                                        "stopped after 1500 bytes of /sub/file.vpx"}));
      EXPECT_NE(Get(port, "/other.vpx", folder_ / "ca.pem").code, CURLE_OK) << "nothing answers any more";
    } else {
      EXPECT_EQ(Get(port, "/sub/file.vpx", folder_ / "ca.pem").body.size(), row.size) << "every time";
      EXPECT_EQ(run->requests_since_mark(),
                (std::vector<std::string>{"GET /other.vpx", "GET /sub/file.vpx", "GET /sub/file.vpx"}));
      EXPECT_EQ(run->end(SIGTERM), 0);
    }
  }
}

// The in-product-messaging service of a release: the remote offer document for any query below the prefix,
// each request printed with its query; the folder is still served beside it.
TEST_F(UpdateServer, TheIpmPrefixServesTheRemoteOfferForEveryQuery) {
  auto run = Start(Arguments({"--ipm", "/ipm/"}));
  const unsigned port = run->port();
  ASSERT_NE(port, 0u);
  for (const std::string query : {"action=1&p_elm=76", "action=1&p_elm=76&p_scr=intro"}) {
    const Fetch offer = Get(port, "/ipm/?" + query, folder_ / "ca.pem");
    EXPECT_EQ(offer.status, 200) << query;
    EXPECT_EQ(offer.body, plx::testing::net::remote_offer_document()) << query;
  }
  EXPECT_EQ(Get(port, "/other.vpx", folder_ / "ca.pem").body, "other");
  EXPECT_EQ(run->requests_since_mark(), (std::vector<std::string>{"GET /ipm/?action=1&p_elm=76",
                                                                  "GET /ipm/?action=1&p_elm=76&p_scr=intro",
                                                                  "GET /other.vpx"}));
  EXPECT_EQ(run->end(SIGTERM), 0);
}

// The documents of one element each (the action page's online page, the uninstall survey) answer their own
// queries under the same prefix; every other query keeps the remote offer.
TEST_F(UpdateServer, TheIpmPagesAnswerTheirElementsQueriesAndTheOfferTheRest) {
  auto run = Start(Arguments({"--ipm", "/ipm/", "--ipm-page", "uninstall_screen=0", "--ipm-page", "survey"}));
  const unsigned port = run->port();
  ASSERT_NE(port, 0u);
  namespace net = plx::testing::net;
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"action=1&p_elm=261&p_pro=1", net::uninstall_screen_document()},
      {"action=1&p_elm=262&p_pro=1", net::remote_survey_document()},
      {"action=1&p_elm=2610&p_pro=1", net::remote_offer_document()},
      {"action=1&p_elm=76&p_pro=1", net::remote_offer_document()},
  };
  for (const auto& [query, document] : rows) {
    const Fetch page = Get(port, "/ipm/?" + query, folder_ / "ca.pem");
    EXPECT_EQ(page.status, 200) << query;
    EXPECT_EQ(page.body, document) << query;
  }
  EXPECT_EQ(run->end(SIGTERM), 0);
}

// The remote offer page (element 431), plain or with the URL offer's check box naming this server's own
// installer address; the intro's element keeps the remote offer.
TEST_F(UpdateServer, TheOfferPagesAnswerTheRemoteOfferPagesQueriesWithTheServersOwnInstallerAddress) {
  namespace net = plx::testing::net;
  for (const std::string page : {"offer", "url_offer"}) {
    SCOPED_TRACE(page);
    auto run = Start(Arguments({"--ipm", "/ipm/", "--ipm-page", page}));
    const unsigned port = run->port();
    ASSERT_NE(port, 0u);
    const std::string installer = "https://127.0.0.1:" + std::to_string(port) + "/offer/setup.exe";
    const std::string document = page == "offer" ? net::remote_offer_document() : net::url_offer_document(installer);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"action=1&p_elm=431&p_pro=1", document},
        {"action=1&p_elm=76&p_pro=1", net::remote_offer_document()},
    };
    for (const auto& [query, expected] : rows) {
      const Fetch fetched = Get(port, "/ipm/?" + query, folder_ / "ca.pem");
      EXPECT_EQ(fetched.status, 200) << query;
      EXPECT_EQ(fetched.body, expected) << query;
    }
    EXPECT_EQ(run->end(SIGTERM), 0);
  }
}

TEST_F(UpdateServer, HelpAndBadCommandLines) {
  {
    auto run = Start({"--help"});
    EXPECT_EQ(run->port(), 0u);
    EXPECT_EQ(run->end(0), 0);
    EXPECT_EQ(run->lines().at(0).rfind("usage: update-server", 0), 0u);
  }
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--root", (folder_ / "missing").string()},
      Arguments({"--tamper", "3"}),
      Arguments({"--fault", "/other.vpx"}),
      Arguments({"--fault", "/other.vpx", "--tamper", "1", "--stop-after", "2"}),
      Arguments({"--fault", "other.vpx", "--tamper", "1"}),
      Arguments({"--fault", "/other.vpx", "--tamper", "-1"}),
      Arguments({"--port", "65536"}),
      Arguments({"--listen", "80"}),
      Arguments({"--ipm", "ipm/"}),
      Arguments({"--ipm", "/ipm"}),
      Arguments({"--ipm", "/ipm/=soon"}),
      Arguments({"--ipm-page", "survey"}),
      Arguments({"--ipm", "/ipm/", "--ipm-page", "partner"}),
      Arguments({"--ipm-page", "url_offer"}),
      Arguments({"--ipm", "/ipm/", "--ipm-page", "survey=soon"}),
  };
  for (const auto& arguments : bad) {
    auto run = Start(arguments);
    EXPECT_EQ(run->port(), 0u) << "no port printed";
    EXPECT_EQ(run->end(0), 2);
  }
}

}  // namespace
